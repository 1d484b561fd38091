#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "prices/RefreshInterval.h"

class QWidget;

namespace tzm
{

// One grid row as the price pass reads it.
struct PriceRow {
    std::string itemId;       // Latin-1; empty: the row holds no snipe
    bool highBidEmpty = true; // the due check's first rule
    std::int32_t endTime = 0; // service-clock seconds
};

// Where a text of the price refresh goes.
enum class PriceTextUse {
    StatusAndLog, // status panel 0 and the activity log
    StatusOnly,   // panel 0 alone: a pass's texts, of which the log keeps a line per pass
    LogOnly,      // the activity log alone, as panel 0's
};

// What the price refresh (the pass and the interval dialog) needs from the main window; TForm1
// implements it. The grid methods run on the GUI thread only: the pass hands its calls over
// itself, naming PriceWindow() as the context, so work for a destroyed window is dropped.
class PriceHost
{
public:
    // The main window: the hand-offs' context and the interval dialog's parent. Any thread.
    virtual QWidget* PriceWindow() = 0;

    // GUI thread.
    virtual int PriceGridRowCount() const = 0; // the header row 0 included
    virtual PriceRow PriceGridRow(int gridRow) const = 0;
    // Writes the High Bid cell only while the row still holds itemId (a listing may have
    // refilled the grid while the page was on its way) and, for a price, only in a row that has a
    // Time To End. True when the cell changed.
    virtual bool WriteHighBid(int gridRow, std::string_view itemId, std::string_view text,
                              bool isPrice) = 0;
    virtual void RepaintHighBids() = 0;
    virtual std::int64_t PriceServiceNow() const = 0; // service-clock seconds

    // Any thread. Texts posted from one thread appear in order.
    virtual void PostPriceStatus(const std::string& latin1Text, PriceTextUse use) = 0;
    // The schedule (atomics of the process-wide state).
    virtual bool VariableRefreshOn() const = 0;
    virtual std::int32_t LastPriceRefreshAt() const = 0;
    virtual void SetLastPriceRefreshAt(std::int32_t serviceSeconds) = 0;
    // The interval dialog's OK (GUI thread).
    virtual void ApplyRefreshChoice(const RefreshChoice& choice) = 0;

protected:
    ~PriceHost() = default;
};

} // namespace tzm
