#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/HttpClient.h"
#include "prices/PricePages.h"

namespace tzm
{

// One listed row as a price round reads it.
struct PriceRoundRow {
    std::string itemId;       // Latin-1; empty: the row holds no snipe and no page is asked for
    bool highBidEmpty = true; // the due check's first rule
    bool hasEndTime = true;   // false for a row beyond the per-row tables
    std::int32_t endTime = 0; // service-clock seconds
};

// What the round's callers differ in, on purpose.
struct PriceRoundRules {
    // The variable schedule: the round runs only when a row needs it. Off, every round that has a
    // row holding an item fetches every page.
    bool dueCheck = true;
    // A failed row is followed by a pause (kPriceFailurePause), so that a failing site is not
    // asked again at once.
    bool pauseAfterFailure = true;
};

inline constexpr std::chrono::milliseconds kPriceFailurePause{1000};

// Where a round's rows come from and where its results go. Called on the round's thread, one
// call at a time. A call that finds its owner gone answers false (or nothing): the round stops.
class PriceRoundTable
{
public:
    struct Snapshot {
        std::vector<PriceRoundRow> rows; // the first data row first
        std::int64_t serviceNow = 0;
    };
    // The rows and the service clock for the due check.
    virtual std::optional<Snapshot> Read() = 0;
    // The item id row `index` holds now (the rows may have changed since Read); itemId stays
    // empty past the last row, and `more` says whether there is such a row.
    virtual bool ItemIdAt(std::size_t index, bool& more, std::string& itemId) = 0;
    // The service clock when the round begins fetching (read again after connecting).
    virtual std::optional<std::int64_t> ServiceNow() = 0;
    // When the last round that reached a listed row began (service-clock seconds; 0: never).
    virtual std::int32_t LastRoundAt() = 0;
    virtual void SetLastRoundAt(std::int32_t serviceSeconds) = 0;
    // A row's new High Bid while it still holds itemId: a price (taken only by a row with a Time
    // To End), or "N/A" after a failed page (isPrice false). True when the text changed.
    virtual bool WriteHighBid(std::size_t index, const std::string& itemId, const std::string& text,
                              bool isPrice) = 0;
    // A status text of the round (8-bit), in order.
    virtual void Status(const std::string& latin1Text) = 0;
    // A row that holds an item has ended, after its status texts: `failure` is empty when its
    // price was read, otherwise the failure named by item number (for a log that keeps what
    // happened rather than each text).
    virtual void RowEnded(const std::string& /*itemId*/, bool /*changed*/,
                          const std::string& /*failure*/)
    {
    }
    // Once, before "Done refreshing prices.", after a round that changed a price.
    virtual void PricesChanged() {}
    // Waits after a failed row; ends early at a stop.
    virtual void Pause(std::chrono::milliseconds duration) = 0;

protected:
    ~PriceRoundTable() = default;
};

struct PriceRoundResult {
    enum class Outcome {
        NothingToPrice, // no row holds an item: nothing connected, nothing shown
        NotDue,         // the due check found no row that needs a price: the same
        ConnectFailed,  // the auction site could not be reached: nothing changed
        Done,           // every row was visited
        Stopped,        // stopping() held, or the owner went away
    };
    Outcome outcome = Outcome::NothingToPrice;
    bool changed = false; // a price was written
    std::string failure;  // ConnectFailed: what failed
};

// One round: the due check, one connection to the auction site, then every row that holds an
// item in turn (requests 1 to 4), its price or its failure reported to the table, and "Done
// refreshing prices.". The round is dated (SetLastRoundAt) when it reaches its first row that
// holds an item, with the clock read after connecting. stopping() is looked at before every row
// and between a row's requests. Runs on the calling thread; `client` is the round's own.
PriceRoundResult RunPriceRound(HttpClient& client, const AuctionHosts& hosts,
                               const PriceRoundRules& rules, PriceRoundTable& table,
                               const std::function<bool()>& stopping);

} // namespace tzm
