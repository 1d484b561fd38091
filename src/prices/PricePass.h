#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/HttpClient.h"
#include "prices/PricePages.h"

namespace tzm
{

class TForm1;

// The main window's price refresh (IdHTTP2 and the pass's own state). One object per main
// window, made on first use and destroyed with the window. Run() is what RunPricePass()
// (Button2Click) does; it runs on the calling worker and never on the GUI thread.
class PricePass
{
public:
    enum class Outcome {
        NotDue,        // ended at the due check: nothing fetched, nothing shown
        ConnectFailed, // the first connection could not be made: nothing changed
        Done,          // every row was visited
        Stopped,       // shutdown or Cancel() ended it between rows
    };
    struct Report {
        Outcome outcome = Outcome::NotDue;
        bool changed = false; // a price was written (and the grid repainted once)
        std::string failure;  // ConnectFailed: what failed, for the status bar
    };
    // Waits for the pause after a failed row; the default one ends early at shutdown.
    using Pause = std::function<void(std::chrono::milliseconds)>;

    static constexpr std::chrono::milliseconds kErrorPause{1000};

    // The pass of this window (made on first use; any thread).
    static std::shared_ptr<PricePass> For(TForm1& form);

    explicit PricePass(TForm1& form);
    ~PricePass();
    PricePass(const PricePass&) = delete;
    PricePass& operator=(const PricePass&) = delete;

    // One pass; a second caller waits until the first has ended.
    Report Run();

    // Shutdown: aborts the transfer under way, ends a running pass before its next row without
    // its pause, and makes every later pass end at once. Any thread; never waits for a pass.
    void Cancel();

    // Replaces the pause after a failed row (tests record it instead of waiting).
    void SetPause(Pause pause);

private:
    struct RowResult {
        bool failed = false;  // a status error was shown: pause before the next row
        bool stopped = false; // shutdown came in the middle of the row
    };

    bool Stopping() const;
    RowResult RefreshRow(int gridRow, const std::string& itemId);
    void ReportFailure(int gridRow, const std::string& itemId, const std::string& text,
                       bool markNotAvailable);
    // Writes the High Bid cell on the GUI thread if the row still holds the item.
    void WriteHighBid(int gridRow, const std::string& itemId, const std::string& text,
                      bool isPrice);
    void WaitForPause(std::chrono::milliseconds duration);

    TForm1& m_form;
    AuctionHosts m_hosts;
    HttpClient m_client;

    std::mutex m_passMutex; // one pass at a time; the GUI thread never takes it
    bool m_changed = false; // guarded by m_passMutex

    mutable std::mutex m_cancelMutex;
    std::condition_variable m_cancelWake;
    bool m_cancelled = false;

    std::mutex m_pauseMutex;
    Pause m_pause;
};

// Shutdown hook for the main window's StopWorkers(): see PricePass::Cancel().
void CancelPricePass(TForm1& form);

} // namespace tzm
