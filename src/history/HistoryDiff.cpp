/*
 * Compares the known snipes with a fresh listing or a set of price readings and returns what is
 * new: events for the log and the full states that changed. DiffListing handles snipes that
 * appear, change or vanish, and DiffPrices handles prices of snipes still listed. Neither alters
 * the previous states it is given, so the next comparison is right only once the returned states
 * have replaced them.
 */
#include "history/HistoryDiff.h"

#include <unordered_set>

namespace tzm::history
{
namespace
{

std::string Change(const std::string& from, const std::string& to)
{
    return "from \"" + from + "\" to \"" + to + "\"";
}

std::string ListedText(ListedBy by, bool again)
{
    switch (by) {
    case ListedBy::AddedHere:
        return again ? "added here again" : "added here";
    case ListedBy::Imported:
        return again ? "imported again" : "imported";
    case ListedBy::Listing:
        break;
    }
    return again ? "seen in a listing again" : "seen in a listing";
}

// None shares the text of Elsewhere.
std::string GoneDetail(GoneHow how)
{
    switch (how) {
    case GoneHow::DeletedHere:
        return "deleted here";
    case GoneHow::Purged:
        return "purged";
    case GoneHow::Elsewhere:
    case GoneHow::None:
        break;
    }
    return "deleted elsewhere";
}

// The values a listing row gives, into a state.
void TakeRow(SnipeState& state, const ListedSnipe& row, bool commentsRead)
{
    // Leaves the price, the high bid, firstSeen and the gone fields alone; DiffListing sets those
    // that a listing affects, since they carry times of their own.
    state.itemId = row.itemId;
    state.title = row.title;
    state.group = row.group;
    state.maxBid = row.maxBid;
    state.offsets = row.offset;
    // When comments were not read the old one stays, otherwise it would look as if it had been
    // cleared.
    if (commentsRead)
        state.comment = row.comment;
    state.statusMain = row.statusMain;
    state.statusMirror = row.statusMirror;
    state.endTime = row.endTime;
}

} // namespace

std::string_view EventToken(EventKind kind)
{
    switch (kind) {
    case EventKind::Listed:
        return "listed";
    case EventKind::MaxBid:
        return "max-bid";
    case EventKind::Group:
        return "group";
    case EventKind::Offsets:
        return "offsets";
    case EventKind::Comment:
        return "comment";
    case EventKind::StatusMain:
        return "status-main";
    case EventKind::StatusMirror:
        return "status-mirror";
    case EventKind::Price:
        return "price";
    case EventKind::EndTime:
        return "end-time";
    case EventKind::Gone:
        break;
    }
    return "gone";
}

// Walks the rows first and the previous states second, because a snipe can be called gone only
// after each row has been seen.
HistoryStep DiffListing(const SnipeStates& previous, const ListingLook& look)
{
    HistoryStep step;
    const std::int64_t at = look.serviceNow;
    std::unordered_set<std::string> seen;
    seen.reserve(look.rows.size());
    for (const ListedSnipe& row : look.rows) {
        // Rows without an id are skipped, and of several rows with one id the first counts. The
        // same set later tells which known snipes are absent.
        if (row.itemId.empty() || !seen.insert(row.itemId).second)
            continue;
        const auto event = [&](EventKind kind, std::string detail) {
            step.events.push_back({row.itemId, at, kind, std::move(detail)});
        };
        const auto by = look.listedBy.find(row.itemId);
        const ListedBy listedBy = by != look.listedBy.end() ? by->second : ListedBy::Listing;
        const auto found = previous.find(row.itemId);
        // A snipe that is new or back after being gone gets one Listed event with its values,
        // instead of one event per changed field.
        if (found == previous.end() || found->second.gone != GoneHow::None) {
            const bool again = found != previous.end();
            // A returning snipe starts from its old state, which keeps its firstSeen and its last
            // price reading.
            SnipeState state = again ? found->second : SnipeState{};
            TakeRow(state, row, look.commentsRead);
            if (!again)
                state.firstSeen = at;
            state.gone = GoneHow::None;
            state.goneAt = 0;
            // The time moves only when the bid's text changes, so it marks when this bid was first
            // seen. FinalPriceText weighs it against the time of the price reading.
            if (state.serviceBid != row.highBid) {
                state.serviceBid = row.highBid;
                state.serviceBidAt = at;
            }
            event(EventKind::Listed, ListedText(listedBy, again) + ": max bid " + row.maxBid +
                                         ", " + row.group + ", offset " + row.offset + ", ends " +
                                         IsoUtc(row.endTime) + ", status \"" + row.statusMain +
                                         "\"");
            step.changed.push_back(std::move(state));
            continue;
        }

        const SnipeState& before = found->second;
        // Remembered so that the end of the loop can tell whether this row added an event.
        const std::size_t eventsBefore = step.events.size();
        SnipeState state = before;
        TakeRow(state, row, look.commentsRead);
        const auto compare = [&](const std::string& from, const std::string& to, EventKind kind) {
            if (from != to)
                event(kind, Change(from, to));
        };
        compare(before.maxBid, state.maxBid, EventKind::MaxBid);
        compare(before.group, state.group, EventKind::Group);
        compare(before.offsets, state.offsets, EventKind::Offsets);
        if (look.commentsRead)
            compare(before.comment, state.comment, EventKind::Comment);
        compare(before.statusMain, state.statusMain, EventKind::StatusMain);
        compare(before.statusMirror, state.statusMirror, EventKind::StatusMirror);
        // Times are numbers, so they are compared here and written as ISO text instead of going
        // through compare.
        if (before.endTime != state.endTime)
            event(EventKind::EndTime,
                  "from " + IsoUtc(before.endTime) + " to " + IsoUtc(state.endTime));
        if (before.serviceBid != row.highBid) {
            state.serviceBid = row.highBid;
            state.serviceBidAt = at;
        }
        // A title or the listing's high bid changes the state without an event of its own.
        if (state.title != before.title || state.serviceBid != before.serviceBid ||
            step.events.size() != eventsBefore)
            step.changed.push_back(std::move(state));
    }

    // An incomplete listing cannot show that a snipe is missing, so it reports none as gone.
    if (look.complete) {
        for (const auto& [itemId, before] : previous) {
            // Snipes already gone are passed over, which keeps them from being reported again at
            // each look.
            if (before.gone != GoneHow::None || seen.count(itemId) != 0)
                continue;
            const auto how = look.goneHow.find(itemId);
            SnipeState state = before;
            state.gone = how != look.goneHow.end() ? how->second : GoneHow::Elsewhere;
            // This is the time of the look that missed the snipe, not of the deletion itself. If
            // the end was 1000 and the look came at 1100, DecideOutcome sees a snipe that left
            // after its end.
            state.goneAt = at;
            step.events.push_back({itemId, at, EventKind::Gone, GoneDetail(state.gone)});
            step.changed.push_back(std::move(state));
        }
    }
    return step;
}

// Each accepted reading that differs in amount gives one event, while a snipe has at most one
// entry in step.changed.
HistoryStep DiffPrices(const SnipeStates& previous, const std::vector<PriceReading>& readings,
                       std::int64_t at)
{
    HistoryStep step;
    std::unordered_map<std::string, std::size_t> changedAt; // a pass may read an item twice
    for (const PriceReading& reading : readings) {
        const std::optional<std::int64_t> amount = AmountCents(reading.price);
        // A reading without an amount is dropped, so the last usable price and its time survive.
        if (!amount)
            continue;
        const auto found = previous.find(reading.itemId);
        if (found == previous.end() || found->second.gone != GoneHow::None)
            continue;
        const auto already = changedAt.find(reading.itemId);
        SnipeState* state = nullptr;
        if (already != changedAt.end()) {
            // A repeated item goes on from the state its earlier reading left. With 5.00 stored,
            // readings of 6.00 and 7.00 give two events and one changed state at 7.00.
            state = &step.changed[already->second];
        } else {
            step.changed.push_back(found->second);
            state = &step.changed.back();
        }
        // Amounts are compared, not texts: "US $6.00" after "6.0" is no change, and the old text
        // and time stay. An empty stored price has no amount and so differs from any reading that
        // gets here.
        if (AmountCents(state->price) == amount) {
            // Takes back the copy pushed just above; an entry from an earlier reading has to stay.
            if (already == changedAt.end())
                step.changed.pop_back();
            continue;
        }
        state->price = reading.price;
        state->priceAt = at;
        // The index is kept, not the pointer, because a later push_back may move the elements. For
        // an item already in the map emplace does nothing, and its index is still right.
        changedAt.emplace(reading.itemId, static_cast<std::size_t>(state - step.changed.data()));
        step.events.push_back({reading.itemId, at, EventKind::Price, reading.price});
    }
    return step;
}

} // namespace tzm::history
