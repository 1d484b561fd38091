#include "prices/PricePass.h"

#include <QObject>
#include <QTableView>

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "platform/GuiThread.h"
#include "platform/Latin1.h"
#include "prices/DueCheck.h"
#include "prices/ItemPageFetch.h"
#include "prices/PriceExtractor.h"

namespace tzm
{
namespace
{

// The per-row end times cover grid rows 0..4095.
constexpr int kEndTimeSlots = 4096;
constexpr int kItemIdColumn = 0;
constexpr int kHighBidColumn = 3;
constexpr int kTimeToEndColumn = 6;
constexpr std::string_view kNotAvailable = "N/A";
// How often an error pause looks for a shutdown that Cancel() did not announce.
constexpr std::chrono::milliseconds kShutdownCheck{50};

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<const TForm1*, std::shared_ptr<PricePass>>& Registry()
{
    static std::map<const TForm1*, std::shared_ptr<PricePass>> passes;
    return passes;
}

} // namespace

std::shared_ptr<PricePass> PricePass::For(TForm1& form)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    std::shared_ptr<PricePass>& slot = Registry()[&form];
    if (!slot) {
        slot = std::make_shared<PricePass>(form);
        // The window's workers are joined before its QObject part goes, so no pass runs then.
        const TForm1* key = &form;
        QObject::connect(&form, &QObject::destroyed, [key] {
            std::shared_ptr<PricePass> gone;
            std::lock_guard<std::mutex> registryLock(RegistryMutex());
            const auto found = Registry().find(key);
            if (found == Registry().end())
                return;
            gone = std::move(found->second);
            Registry().erase(found);
        });
    }
    return slot;
}

PricePass::PricePass(TForm1& form)
    : m_form(form), m_hosts(AuctionHostsOf(form.endpoints())), m_client(ItemPageClientOptions())
{
}

PricePass::~PricePass() = default;

bool PricePass::Stopping() const
{
    std::lock_guard<std::mutex> lock(m_cancelMutex);
    return m_cancelled || GuiShuttingDown();
}

void PricePass::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_cancelMutex);
        m_cancelled = true;
    }
    m_cancelWake.notify_all();
    m_client.Cancel();
}

void PricePass::SetPause(Pause pause)
{
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_pause = std::move(pause);
}

void PricePass::WaitForPause(std::chrono::milliseconds duration)
{
    Pause pause;
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        pause = m_pause;
    }
    if (pause) {
        pause(duration);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::unique_lock<std::mutex> lock(m_cancelMutex);
    while (!m_cancelled && !GuiShuttingDown()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return;
        m_cancelWake.wait_until(lock, std::min(deadline, now + kShutdownCheck));
    }
}

PricePass::Report PricePass::Run()
{
    std::lock_guard<std::mutex> passLock(m_passMutex);
    Report report;
    report.outcome = Outcome::Stopped;
    if (Stopping())
        return report;

    // Due check on a snapshot of the grid; nothing is shown and nothing connects when not due.
    AppState& state = m_form.State();
    const bool variable = state.VariableRefresh.load();
    int rowCount = 0;
    std::int64_t now = 0;
    std::vector<DueRow> rows;
    const bool snapped = RunOnGui(&m_form, [&] {
        const SnipeGridModel& grid = m_form.Grid();
        rowCount = grid.GridRowCount();
        now = m_form.ServiceNowSeconds();
        if (!variable)
            return;
        rows.reserve(static_cast<std::size_t>(std::max(rowCount - 1, 0)));
        for (int r = 1; r < rowCount; ++r) {
            const GridRow* row = grid.Row(r);
            DueRow due;
            due.highBidEmpty = row == nullptr || row->cells[kHighBidColumn].isEmpty();
            due.hasEndTime = r < kEndTimeSlots;
            due.endTime = row != nullptr ? row->endTime : 0;
            rows.push_back(due);
        }
    });
    if (!snapped)
        return report;
    report.outcome = Outcome::NotDue;
    if (rowCount < 2 ||
        !IsPassDue(variable, rows, static_cast<std::int32_t>(now), state.LastPriceRefresh.load()))
        return report;

    // A failed connect leaves everything as it was; the calling worker goes on.
    const HttpResult connected = ConnectToAuctionSite(m_client, m_hosts);
    if (!connected.ok()) {
        report.outcome = Stopping() ? Outcome::Stopped : Outcome::ConnectFailed;
        report.failure = DescribeHttpError(connected);
        return report;
    }
    std::int64_t started = 0;
    if (!RunOnGui(&m_form, [&] { started = m_form.ServiceNowSeconds(); })) {
        m_client.Disconnect();
        report.outcome = Outcome::Stopped;
        return report;
    }
    state.LastPriceRefresh = static_cast<std::int32_t>(started);
    m_changed = false;

    bool stopped = false;
    for (int r = 1;; ++r) {
        if (Stopping()) {
            stopped = true;
            break;
        }
        // The row count is read again for every row: a listing may have changed it.
        bool more = false;
        std::string itemId;
        if (!RunOnGui(&m_form, [&] {
                const SnipeGridModel& grid = m_form.Grid();
                more = r < grid.GridRowCount();
                if (more)
                    itemId = ToLatin1(grid.Cell(r, kItemIdColumn));
            })) {
            stopped = true;
            break;
        }
        if (!more)
            break;
        if (itemId.empty())
            continue;
        m_form.PostStatusText(0, RefreshingText(itemId));
        const RowResult row = RefreshRow(r, itemId);
        if (row.stopped) {
            stopped = true;
            break;
        }
        if (row.failed && !Stopping())
            WaitForPause(kErrorPause);
    }

    if (!stopped) {
        if (m_changed)
            RunOnGui(&m_form, [this] { m_form.StringGrid1->viewport()->update(); });
        m_form.PostStatusText(0, std::string(kDoneRefreshingText));
    }
    m_client.Disconnect();
    report.outcome = stopped ? Outcome::Stopped : Outcome::Done;
    report.changed = m_changed;
    return report;
}

PricePass::RowResult PricePass::RefreshRow(int gridRow, const std::string& itemId)
{
    RowResult failed;
    failed.failed = true;
    RowResult stopped;
    stopped.stopped = true;

    const ItemPage fetched =
        FetchItemPage(m_client, m_hosts, itemId, [this] { return Stopping(); });
    if (fetched.stopped)
        return stopped;
    if (fetched.error != 0) {
        ReportFailure(gridRow, itemId, ErrorText(fetched.error, itemId), true);
        return failed;
    }

    const PriceResult price = ExtractPrice(fetched.page);
    switch (price.outcome) {
    case PriceOutcome::LabelNotFound:
        ReportFailure(gridRow, itemId, LabelNotFoundText(gridRow, itemId), false);
        return failed;
    case PriceOutcome::PositionNotFound:
        ReportFailure(gridRow, itemId, PositionNotFoundText(itemId), false);
        return failed;
    case PriceOutcome::PriceFound:
        break;
    }
    WriteHighBid(gridRow, itemId, price.price, true);
    return {};
}

void PricePass::ReportFailure(int gridRow, const std::string& itemId, const std::string& text,
                              bool markNotAvailable)
{
    m_form.PostStatusText(0, text);
    if (markNotAvailable)
        WriteHighBid(gridRow, itemId, std::string(kNotAvailable), false);
}

void PricePass::WriteHighBid(int gridRow, const std::string& itemId, const std::string& text,
                             bool isPrice)
{
    const QString id = FromLatin1(itemId);
    const QString value = FromLatin1(text);
    bool written = false;
    RunOnGui(&m_form, [&] {
        SnipeGridModel& grid = m_form.Grid();
        // A listing may have refilled the grid while the page was on its way.
        if (grid.Row(gridRow) == nullptr || grid.Cell(gridRow, kItemIdColumn) != id)
            return;
        // A row without a Time To End was not filled by the listing; its High Bid stays.
        if (isPrice && grid.Cell(gridRow, kTimeToEndColumn).isEmpty())
            return;
        if (grid.Cell(gridRow, kHighBidColumn) == value)
            return;
        grid.SetCell(gridRow, kHighBidColumn, value);
        written = true;
    });
    // "N/A" is no price: it does not count as a change.
    if (written && isPrice)
        m_changed = true;
}

void CancelPricePass(TForm1& form)
{
    PricePass::For(form)->Cancel();
}

void RunPricePass(TForm1& form)
{
    const PricePass::Report report = PricePass::For(form)->Run();
    // The pass leaves the status bar as it was when it cannot connect; the user still learns
    // why no price moves.
    if (report.outcome == PricePass::Outcome::ConnectFailed)
        form.PostStatusText(0, "Refreshing prices failed: " + report.failure);
}

} // namespace tzm
