/*
 * Runs one price round over the rows a table object supplies. It reads them once to decide whether
 * an item is listed and a price is due, connects once, then walks the rows by index, fetching,
 * extracting and writing one price at a time. A failed row is reported and the walk goes on; a
 * stop, or a table call whose owner is gone, ends it early. Results leave through the table's
 * calls and the returned outcome.
 */
#include "prices/PriceRound.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "prices/DueCheck.h"
#include "prices/ItemPageFetch.h"
#include "prices/PriceExtractor.h"

namespace tzm
{
namespace
{

constexpr std::string_view kNotAvailable = "N/A";

enum class RowEnd { Priced, Failed, Stopped };

// The row number of the status texts: the first data row is row 1.
int RowNumber(std::size_t index)
{
    // Clamped before the cast so that the value fits a 32-bit int; index 0 gives 1, index 4 gives
    // 5.
    return static_cast<int>(std::min<std::size_t>(index + 1, 0x7fffffff));
}

// How a row ended; a failure as the log names it.
struct RowResult {
    RowEnd end = RowEnd::Priced;
    bool changed = false;
    std::string failure;
};

RowResult Failed(bool changed, std::string failure)
{
    return RowResult{RowEnd::Failed, changed, std::move(failure)};
}

RowResult PriceRow(HttpClient& client, const AuctionHosts& hosts, PriceRoundTable& table,
                   std::size_t index, const std::string& itemId,
                   const std::function<bool()>& stopping)
{
    const ItemPage fetched = FetchItemPage(client, hosts, itemId, stopping);
    if (fetched.stopped)
        return RowResult{RowEnd::Stopped, false, {}};
    if (fetched.error != 0) {
        std::string text = ErrorText(fetched.error, itemId);
        table.Status(text);
        // "N/A" is no price: it does not count as a change.
        table.WriteHighBid(index, itemId, std::string(kNotAvailable), false);
        return Failed(false, std::move(text));
    }
    const PriceResult price = ExtractPrice(fetched.page);
    // A page that arrived but could not be read leaves the High Bid as it was; only the fetch
    // error above writes "N/A".
    switch (price.outcome) {
    case PriceOutcome::LabelNotFound:
        table.Status(LabelNotFoundText(RowNumber(index), itemId));
        // The status text carries the row number, the log text does not: the log compares texts
        // per item, so an item that moves to another row does not log the same failure again.
        return Failed(false, LabelNotFoundLogText(itemId));
    case PriceOutcome::PositionNotFound: {
        std::string text = PositionNotFoundText(itemId);
        table.Status(text);
        return Failed(false, std::move(text));
    }
    case PriceOutcome::PriceFound:
        break;
    }
    // Written even when the price was cut, which is why the failure below still carries `changed`.
    const bool changed = table.WriteHighBid(index, itemId, price.price, true);
    if (price.cut) {
        // A page whose price runs on is no real page: say so, and pause as after an error.
        std::string text = PriceCutText(itemId);
        table.Status(text);
        return Failed(changed, std::move(text));
    }
    return RowResult{RowEnd::Priced, changed, {}};
}

} // namespace

PriceRoundResult RunPriceRound(HttpClient& client, const AuctionHosts& hosts,
                               const PriceRoundRules& rules, PriceRoundTable& table,
                               const std::function<bool()>& stopping)
{
    // Calling an empty std::function throws, so a round without a callback gets false here.
    const auto stop = [&stopping] { return stopping && stopping(); };
    PriceRoundResult result;
    // The outcome is set ahead of each check, so that a plain return reports the right one; here
    // it covers a stop and a missing snapshot.
    result.outcome = PriceRoundResult::Outcome::Stopped;
    if (stop())
        return result;
    const std::optional<PriceRoundTable::Snapshot> snapshot = table.Read();
    if (!snapshot)
        return result;

    // Without a row that holds an item there is nothing to ask the site for: no connection, no
    // text, and the round is not dated.
    const bool listed = std::any_of(snapshot->rows.begin(), snapshot->rows.end(),
                                    [](const PriceRoundRow& row) { return !row.itemId.empty(); });
    result.outcome = PriceRoundResult::Outcome::NothingToPrice;
    if (!listed)
        return result;
    std::vector<DueRow> due;
    due.reserve(snapshot->rows.size());
    for (const PriceRoundRow& row : snapshot->rows)
        due.push_back(DueRow{row.highBidEmpty, row.hasEndTime, row.endTime});
    result.outcome = PriceRoundResult::Outcome::NotDue;
    if (!IsPassDue(rules.dueCheck, due, static_cast<std::int32_t>(snapshot->serviceNow),
                   table.LastRoundAt()))
        return result;

    const HttpResult connected = ConnectToAuctionSite(client, hosts);
    // A stop can be what made the connection fail, so it is asked again before the failure is
    // blamed on the site.
    if (!connected.ok()) {
        result.outcome =
            stop() ? PriceRoundResult::Outcome::Stopped : PriceRoundResult::Outcome::ConnectFailed;
        result.failure = DescribeHttpError(connected);
        return result;
    }
    result.outcome = PriceRoundResult::Outcome::Stopped;
    const std::optional<std::int64_t> started = table.ServiceNow();
    // The connection is open from here on, so this exit has to close it as the end of the round
    // does.
    if (!started) {
        client.Disconnect();
        return result;
    }

    bool dated = false;
    bool stopped = false;
    for (std::size_t index = 0;; ++index) {
        if (stop()) {
            stopped = true;
            break;
        }
        // Read again for every row: a listing may have changed the rows meanwhile.
        bool more = false;
        std::string itemId;
        // False means the owner is gone and stops the round; `more` being false is the ordinary
        // end of the rows, and an empty id is merely skipped.
        if (!table.ItemIdAt(index, more, itemId)) {
            stopped = true;
            break;
        }
        if (!more)
            break;
        if (itemId.empty())
            continue;
        // Dated at the first row that holds an item now, not at Read: if a listing has emptied the
        // rows meanwhile, the previous date stays. Later rows leave the date alone.
        if (!dated) {
            table.SetLastRoundAt(static_cast<std::int32_t>(*started));
            dated = true;
        }
        table.Status(RefreshingText(itemId));
        const RowResult row = PriceRow(client, hosts, table, index, itemId, stopping);
        // A row cut off by a stop has neither a price nor a failure, so it is not passed to
        // RowEnded and enters no count.
        if (row.end == RowEnd::Stopped) {
            stopped = true;
            break;
        }
        result.changed = result.changed || row.changed;
        table.RowEnded(itemId, row.changed, row.failure);
        if (row.end == RowEnd::Failed && rules.pauseAfterFailure && !stop())
            table.Pause(kPriceFailurePause);
    }

    // The closing text says that every row was visited, so a stopped round does not send it; its
    // result still tells whether a price was written.
    if (!stopped) {
        if (result.changed)
            table.PricesChanged();
        table.Status(std::string(kDoneRefreshingText));
    }
    client.Disconnect();
    result.outcome = stopped ? PriceRoundResult::Outcome::Stopped : PriceRoundResult::Outcome::Done;
    return result;
}

} // namespace tzm
