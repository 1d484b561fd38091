#include "prices/PricePass.h"

#include <QWidget>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/GuiThread.h"
#include "prices/DueCheck.h"
#include "prices/ItemPageFetch.h"
#include "prices/PriceExtractor.h"

namespace tzm
{
namespace
{

// The per-row end times cover grid rows 0..4095.
constexpr int kEndTimeSlots = 4096;
constexpr std::string_view kNotAvailable = "N/A";

} // namespace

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

void PricePass::WaitForPause(std::chrono::milliseconds duration)
{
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
        bool free = false;
        taken = m_running.compare_exchange_strong(free, true);
        return taken || m_cancelled.load();
    });
    return taken;
}

PricePass::Report PricePass::Run()
{
    Report report;
    report.outcome = Outcome::Stopped;
    if (Stopping() || !TakeTurn())
        return report;
    report = RunTurn();
    m_running = false;
    m_stop.Notify();

    std::lock_guard<std::mutex> lock(m_mutex);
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
        m_host.PostPriceStatus("Refreshing prices failed: " + report.failure);
    return report;
}

PricePass::Report PricePass::RunTurn()
{
    Report report;
    report.outcome = Outcome::Stopped;
    if (Stopping())
        return report;
    QWidget* window = m_host.PriceWindow();

    // Due check on a snapshot of the grid; nothing is shown and nothing connects when not due.
    const bool variable = m_host.VariableRefreshOn();
    int rowCount = 0;
    std::int64_t now = 0;
    std::vector<DueRow> rows;
    const bool snapped = RunOnGui(window, [&] {
        rowCount = m_host.PriceGridRowCount();
        now = m_host.PriceServiceNow();
        if (!variable)
            return;
        rows.reserve(static_cast<std::size_t>(std::max(rowCount - 1, 0)));
        for (int r = 1; r < rowCount; ++r) {
            const PriceRow row = m_host.PriceGridRow(r);
            DueRow due;
            due.highBidEmpty = row.highBidEmpty;
            due.hasEndTime = r < kEndTimeSlots;
            due.endTime = row.endTime;
            rows.push_back(due);
        }
    });
    if (!snapped)
        return report;
    report.outcome = Outcome::NotDue;
    if (rowCount < 2 ||
        !IsPassDue(variable, rows, static_cast<std::int32_t>(now), m_host.LastPriceRefreshAt()))
        return report;

    // A failed connect leaves everything as it was; the calling worker goes on.
    const HttpResult connected = ConnectToAuctionSite(m_client, m_hosts);
    if (!connected.ok()) {
        report.outcome = Stopping() ? Outcome::Stopped : Outcome::ConnectFailed;
        report.failure = DescribeHttpError(connected);
        return report;
    }
    std::int64_t started = 0;
    if (!RunOnGui(window, [&] { started = m_host.PriceServiceNow(); })) {
        m_client.Disconnect();
        report.outcome = Outcome::Stopped;
        return report;
    }
    // A pass counts once it reaches a row that holds an item: one over an empty grid (before the
    // login's listing) must not put off the first real one.
    bool counted = false;

    bool stopped = false;
    for (int r = 1;; ++r) {
        if (Stopping()) {
            stopped = true;
            break;
        }
        // The row count is read again for every row: a listing may have changed it.
        bool more = false;
        std::string itemId;
        if (!RunOnGui(window, [&] {
                more = r < m_host.PriceGridRowCount();
                if (more)
                    itemId = m_host.PriceGridRow(r).itemId;
            })) {
            stopped = true;
            break;
        }
        if (!more)
            break;
        if (itemId.empty())
            continue;
        if (!counted) {
            m_host.SetLastPriceRefreshAt(static_cast<std::int32_t>(started));
            counted = true;
        }
        m_host.PostPriceStatus(RefreshingText(itemId));
        const RowResult row = RefreshRow(r, itemId);
        report.changed = report.changed || row.changed;
        if (row.stopped) {
            stopped = true;
            break;
        }
        if (row.failed && !Stopping())
            WaitForPause(kErrorPause);
    }

    if (!stopped) {
        if (report.changed)
            RunOnGui(window, [this] { m_host.RepaintHighBids(); });
        m_host.PostPriceStatus(std::string(kDoneRefreshingText));
    }
    m_client.Disconnect();
    report.outcome = stopped ? Outcome::Stopped : Outcome::Done;
    return report;
}

PricePass::RowResult PricePass::RefreshRow(int gridRow, const std::string& itemId)
{
    RowResult result;
    const ItemPage fetched =
        FetchItemPage(m_client, m_hosts, itemId, [this] { return Stopping(); });
    if (fetched.stopped) {
        result.stopped = true;
        return result;
    }
    if (fetched.error != 0) {
        ReportFailure(gridRow, itemId, ErrorText(fetched.error, itemId), true);
        result.failed = true;
        return result;
    }

    const PriceResult price = ExtractPrice(fetched.page);
    switch (price.outcome) {
    case PriceOutcome::LabelNotFound:
        ReportFailure(gridRow, itemId, LabelNotFoundText(gridRow, itemId), false);
        result.failed = true;
        return result;
    case PriceOutcome::PositionNotFound:
        ReportFailure(gridRow, itemId, PositionNotFoundText(itemId), false);
        result.failed = true;
        return result;
    case PriceOutcome::PriceFound:
        break;
    }
    result.changed = WriteHighBid(gridRow, itemId, price.price, true);
    if (price.cut) {
        // A page whose price runs on is no real page: say so, and pause as after an error.
        m_host.PostPriceStatus(PriceCutText(itemId));
        result.failed = true;
    }
    return result;
}

void PricePass::ReportFailure(int gridRow, const std::string& itemId, const std::string& text,
                              bool markNotAvailable)
{
    m_host.PostPriceStatus(text);
    // "N/A" is no price: it does not count as a change.
    if (markNotAvailable)
        WriteHighBid(gridRow, itemId, std::string(kNotAvailable), false);
}

bool PricePass::WriteHighBid(int gridRow, const std::string& itemId, const std::string& text,
                             bool isPrice)
{
    bool written = false;
    RunOnGui(m_host.PriceWindow(),
             [&] { written = m_host.WriteHighBid(gridRow, itemId, text, isPrice); });
    return written;
}

} // namespace tzm
