#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "platform/HttpClient.h"
#include "platform/StopSignal.h"
#include "prices/PriceHost.h"
#include "prices/PricePages.h"
#include "prices/PricePassLog.h"
#include "prices/PriceRound.h"
#include "prices/RetryBackoff.h"

namespace tzm
{

// The main window's price refresh (IdHTTP2 and the pass's own state). The window owns one and
// destroys it after its workers are joined. Run() runs on the calling worker, never on the GUI
// thread; it holds no lock while it waits for the GUI thread or the network.
class PricePass
{
public:
    enum class Outcome {
        NothingToPrice, // no row holds an item: nothing connected, nothing shown
        NotDue,         // ended at the due check: nothing fetched, nothing shown
        ConnectFailed,  // the first connection could not be made: nothing changed
        Done,           // every row was visited
        Stopped,        // shutdown or Cancel() ended it (between rows, or before its turn)
    };
    struct Report {
        Outcome outcome = Outcome::NotDue;
        bool changed = false; // a price was written (and the grid repainted once)
        std::string failure;  // ConnectFailed: what failed, for the status bar
    };
    // Waits for the pause after a failed row; the default one ends early at a stop.
    using Pause = std::function<void(std::chrono::milliseconds)>;

    static constexpr std::chrono::milliseconds kErrorPause = kPriceFailurePause;

    // `stop` is the signal whose raising ends the pass between rows and wakes its waits.
    PricePass(PriceHost& host, AuctionHosts hosts, StopSignal& stop = ShutdownSignal());
    PricePass(const PricePass&) = delete;
    PricePass& operator=(const PricePass&) = delete;

    // One pass; a second caller waits for its turn until the first has ended (or a stop).
    Report Run();
    // Button2Click's pass: Run(), and when the auction site could not be reached, the reason in
    // the status bar (the pass itself leaves it as it was).
    Report RunAndReport();

    // Shutdown: aborts the transfer under way, ends a running pass before its next row without
    // its pause, ends a wait for the turn, and makes every later pass end at once. Any thread;
    // never waits.
    void Cancel();

    // How long the price timer waits before its next pass: 0 after a pass that connected; after
    // passes whose connection failed, 1 s doubling up to 60 s. Any thread.
    std::chrono::milliseconds RetryWait() const;

    // A listing has put new rows into the grid (GUI thread): wakes a timer that waits for rows.
    void RowsReplaced();
    // The price timer's wait after a pass (its worker thread): after passes whose connection
    // failed, RetryWait(); after a pass that found no row holding an item, until the next
    // listing (RowsReplaced), so that an empty list under "Continuous refresh" asks nothing of
    // anyone; otherwise none. Ends at once at a stop, at Cancel() and at a listing; quit() (the
    // worker's deactivation) is looked at every second, outside the signal's lock.
    void WaitBeforeNextPass(const std::function<bool()>& quit);

    // Replaces the pause after a failed row (tests record it instead of waiting).
    void SetPause(Pause pause);

private:
    class GridTable;
    friend class GridTable;

    bool Stopping() const;
    bool TakeTurn();
    Report RunTurn();
    void WaitForPause(std::chrono::milliseconds duration);

    PriceHost& m_host;
    AuctionHosts m_hosts;
    StopSignal& m_stop;
    HttpClient m_client; // used by the pass whose turn it is

    std::atomic<bool> m_running{false}; // one pass at a time; taken and given back under m_stop
    std::atomic<bool> m_cancelled{false};
    // Listings so far, and the count the last pass that found nothing to price saw (-1: the last
    // pass had rows to look at).
    std::atomic<long long> m_listings{0};
    std::atomic<long long> m_idleAt{-1};

    mutable std::mutex m_mutex; // the pause and the back-off; never held across a wait
    Pause m_pause;
    RetryBackoff m_backoff;
    PricePassLog m_log; // used by the pass whose turn it is
};

} // namespace tzm
