/*
 * Runs price rounds over the main window's grid, one at a time, and decides how long to wait
 * between them. Run takes the turn, RunTurn lets RunPriceRound work through a GridTable that hands
 * grid access to the GUI thread, and the outcome then sets the retry wait or the idle mark that
 * WaitBeforeNextPass reads. Waits go through the stop signal, so a state change has to be stored
 * before Notify. Atomics carry the turn, the cancel flag and the listing counts, while m_mutex
 * guards the pause function and the backoff.
 */
#include "prices/PricePass.h"

#include <QWidget>

#include <algorithm>
#include <utility>

#include "platform/GuiThread.h"
#include "prices/ItemPageFetch.h"

namespace tzm
{
namespace
{

// The per-row end times cover grid rows 0..4095.
constexpr int kEndTimeSlots = 4096;

// Stopped leaves the switch by break, so a value outside the enumerators also ends as Stopped.
PricePass::Outcome OutcomeOf(PriceRoundResult::Outcome outcome)
{
    switch (outcome) {
    case PriceRoundResult::Outcome::NothingToPrice:
        return PricePass::Outcome::NothingToPrice;
    case PriceRoundResult::Outcome::NotDue:
        return PricePass::Outcome::NotDue;
    case PriceRoundResult::Outcome::ConnectFailed:
        return PricePass::Outcome::ConnectFailed;
    case PriceRoundResult::Outcome::Done:
        return PricePass::Outcome::Done;
    case PriceRoundResult::Outcome::Stopped:
        break;
    }
    return PricePass::Outcome::Stopped;
}

} // namespace

// The grid as the round sees it: every read and write is one short hand-off to the GUI thread;
// the round's index 0 is grid row 1.
class PricePass::GridTable final : public PriceRoundTable
{
public:
    explicit GridTable(PricePass& pass) : m_pass(pass), m_host(pass.m_host) {}

    // The listings counted when the rows were read.
    long long ListingsAtRead() const { return m_listingsAtRead; }

    std::optional<Snapshot> Read() override
    {
        Snapshot snapshot;
        // The lambda fills locals by reference, so the hand-off has to be over when RunOnGui
        // returns.
        const bool read = RunOnGui(m_host.PriceWindow(), [&] {
            // Counted in the same hand-off as the rows and ahead of them, so a later RowsReplaced
            // makes the two counts differ and ends an idle wait.
            m_listingsAtRead = m_pass.m_listings.load();
            const int rowCount = m_host.PriceGridRowCount();
            snapshot.serviceNow = m_host.PriceServiceNow();
            // A row count of 0 would give -1, which as a size_t is a huge reservation; max keeps
            // it at 0.
            snapshot.rows.reserve(static_cast<std::size_t>(std::max(rowCount - 1, 0)));
            for (int r = 1; r < rowCount; ++r) {
                const PriceRow row = m_host.PriceGridRow(r);
                // The third field tells whether the row has an end-time slot: true for row 4095,
                // false from row 4096 on.
                snapshot.rows.push_back(
                    PriceRoundRow{row.itemId, row.highBidEmpty, r < kEndTimeSlots, row.endTime});
            }
        });
        if (!read)
            return std::nullopt;
        return snapshot;
    }
    bool ItemIdAt(std::size_t index, bool& more, std::string& itemId) override
    {
        const int gridRow = GridRow(index);
        return RunOnGui(m_host.PriceWindow(), [&] {
            // The row count is looked at again because the grid may have shrunk since Read. Past
            // the end, more is false and itemId keeps its old value, while the return value speaks
            // of the hand-off alone.
            more = gridRow < m_host.PriceGridRowCount();
            if (more)
                itemId = m_host.PriceGridRow(gridRow).itemId;
        });
    }
    std::optional<std::int64_t> ServiceNow() override
    {
        std::int64_t now = 0;
        if (!RunOnGui(m_host.PriceWindow(), [&] { now = m_host.PriceServiceNow(); }))
            return std::nullopt;
        return now;
    }
    std::int32_t LastRoundAt() override { return m_host.LastPriceRefreshAt(); }
    void SetLastRoundAt(std::int32_t serviceSeconds) override
    {
        m_host.SetLastPriceRefreshAt(serviceSeconds);
    }
    bool WriteHighBid(std::size_t index, const std::string& itemId, const std::string& text,
                      bool isPrice) override
    {
        // Written only if the row still holds the item: a listing may have refilled the grid.
        bool written = false;
        // The hand-off's own result is not needed: if the work is dropped, written stays false and
        // the cell counts as unchanged.
        RunOnGui(m_host.PriceWindow(),
                 [&] { written = m_host.WriteHighBid(GridRow(index), itemId, text, isPrice); });
        return written;
    }
    void Status(const std::string& latin1Text) override
    {
        m_host.PostPriceStatus(latin1Text, PriceTextUse::StatusOnly);
    }
    void RowEnded(const std::string& itemId, bool changed, const std::string& failure) override
    {
        const std::string line = m_pass.m_log.RowEnded(itemId, changed, failure);
        if (!line.empty())
            m_host.PostPriceStatus(line, PriceTextUse::LogOnly);
    }
    void PricesChanged() override
    {
        RunOnGui(m_host.PriceWindow(), [this] { m_host.RepaintHighBids(); });
    }
    void Pause(std::chrono::milliseconds duration) override { m_pass.WaitForPause(duration); }

private:
    // The round visits at most the grid's rows, which are far fewer than INT_MAX.
    static int GridRow(std::size_t index) { return static_cast<int>(index) + 1; }

    PricePass& m_pass;
    PriceHost& m_host;
    long long m_listingsAtRead = 0;
};

PricePass::PricePass(PriceHost& host, AuctionHosts hosts, StopSignal& stop)
    : m_host(host), m_hosts(std::move(hosts)), m_stop(stop),
      m_client(ItemPageClientOptions(m_hosts))
{
}

bool PricePass::Stopping() const
{
    return m_cancelled.load() || m_stop.Raised();
}

void PricePass::Cancel()
{
    // Set before Notify, so that a wait woken by it finds the flag already true in its check.
    m_cancelled = true;
    m_stop.Notify();
    m_client.Cancel();
}

void PricePass::SetPause(Pause pause)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pause = std::move(pause);
}

std::chrono::milliseconds PricePass::RetryWait() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_backoff.Wait();
}

void PricePass::RowsReplaced()
{
    // Raised before Notify, since the woken check compares this count with m_idleAt.
    ++m_listings;
    m_stop.Notify();
}

void PricePass::WaitBeforeNextPass(const std::function<bool()>& quit)
{
    const std::chrono::milliseconds retry = RetryWait();
    if (retry.count() > 0) {
        // After a failed connect a new listing does not shorten the wait: the check looks at
        // m_cancelled alone, and quit() is not asked.
        m_stop.WaitFor(retry, [this] { return m_cancelled.load(); });
        return;
    }
    const auto listed = [this] {
        // A negative mark means the last turn was not idle, so there is nothing to wait for. With
        // a mark of 5 the wait holds while m_listings is 5 and ends when RowsReplaced makes it 6.
        const long long idleAt = m_idleAt.load();
        return idleAt < 0 || m_listings.load() != idleAt || m_cancelled.load();
    };
    // A step of a second only for quit(): listings, stops and Cancel() wake the wait at once.
    while (!Stopping() && !(quit && quit())) {
        // False from WaitFor ends the wait; true leads to another look at quit().
        if (!m_stop.WaitFor(std::chrono::seconds(1), listed))
            return;
    }
}

void PricePass::WaitForPause(std::chrono::milliseconds duration)
{
    // Copied under the lock but called outside it, so a long pause does not block SetPause or
    // RetryWait, which take the same mutex.
    Pause pause;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pause = m_pause;
    }
    if (pause) {
        pause(duration);
        return;
    }
    m_stop.WaitFor(duration, [this] { return m_cancelled.load(); });
}

bool PricePass::TakeTurn()
{
    // The turn is taken inside the signal's check, so a pass that gives it back and a caller
    // that looks for it never miss each other.
    bool taken = false;
    m_stop.WaitUntilDone([this, &taken] {
        // Set anew at each check, because a failed exchange writes the current value, true, into
        // it. Cancel() ends the wait with taken still false.
        bool free = false;
        taken = m_running.compare_exchange_strong(free, true);
        return taken || m_cancelled.load();
    });
    return taken;
}

PricePass::Report PricePass::Run()
{
    Report report;
    // This is the answer when no turn was taken; m_running is then left alone, as it may belong to
    // another caller.
    report.outcome = Outcome::Stopped;
    if (Stopping() || !TakeTurn())
        return report;
    report = RunTurn();
    // Cleared before Notify, so that a caller waiting in TakeTurn can win the exchange when it
    // wakes.
    m_running = false;
    m_stop.Notify();

    std::lock_guard<std::mutex> lock(m_mutex);
    // The other outcomes leave the backoff as it was, so a stopped or undue pass does not clear an
    // earlier connect failure.
    if (report.outcome == Outcome::ConnectFailed)
        m_backoff.ConnectFailed();
    else if (report.outcome == Outcome::Done)
        m_backoff.Connected();
    return report;
}

PricePass::Report PricePass::RunAndReport()
{
    const Report report = Run();
    // The user still learns why no price moves.
    if (report.outcome == Outcome::ConnectFailed)
        m_host.PostPriceStatus("Refreshing prices failed: " + report.failure,
                               PriceTextUse::StatusAndLog);
    return report;
}

PricePass::Report PricePass::RunTurn()
{
    // The window's rules: its schedule choice, and a pause after each failed row.
    PriceRoundRules rules;
    rules.dueCheck = m_host.VariableRefreshOn();
    rules.pauseAfterFailure = true;
    GridTable table(*this);
    const PriceRoundResult round =
        RunPriceRound(m_client, m_hosts, rules, table, [this] { return Stopping(); });

    if (round.outcome == PriceRoundResult::Outcome::Done)
        m_host.PostPriceStatus(m_log.PassDone(), PriceTextUse::LogOnly);
    else if (round.outcome == PriceRoundResult::Outcome::Stopped)
        m_log.PassStopped();

    Report report;
    report.outcome = OutcomeOf(round.outcome);
    report.changed = round.changed;
    report.failure = round.failure;
    // The count from the read is used, not the current one, so a listing that came in during the
    // round still ends the idle wait. Any other outcome stores -1, which keeps that wait from
    // holding.
    m_idleAt = report.outcome == Outcome::NothingToPrice ? table.ListingsAtRead() : -1;
    return report;
}

} // namespace tzm
