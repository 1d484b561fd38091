/*
 * Checks how the history finds out what changed: DiffListing compares the states kept so far with
 * one listing, DiffPrices compares them with price readings, and both return timeline events plus
 * the states that changed. Most tests take an earlier listing from StatesOf, alter a second one
 * and compare the events as flat strings from Tokens. Changed states only come back in the result,
 * so a test with a further step merges them into its own map first. Times derive from kNow, which
 * keeps the expected dates fixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "history/HistoryDiff.h"

namespace tzm::history
{
namespace
{

// In Unix seconds, 2027-01-15T08:00:00Z. The dates spelled out in the expected events depend on
// it.
constexpr std::int64_t kNow = 1'800'000'000;

// The end time is an hour after kNow, printed as 09:00:00Z in events. 1'800'003'600 still fits the
// 32-bit field, whose limit is 2'147'483'647.
ListedSnipe Row(const std::string& item)
{
    ListedSnipe row;
    row.itemId = item;
    row.title = "Title " + item;
    row.group = "Not grouped";
    row.highBid = "10.00";
    row.maxBid = "40.00";
    row.offset = "8/6";
    row.statusMain = "SCHEDULED";
    row.statusMirror = "SCHEDULED";
    row.comment = "note";
    row.endTime = static_cast<std::int32_t>(kNow + 3600);
    return row;
}

// The states a first listing of these rows leaves.
SnipeStates StatesOf(const std::vector<ListedSnipe>& rows, bool comments = true)
{
    ListingLook look;
    look.rows = rows;
    // Earlier than the look under test, so a firstSeen of kNow - 100 after a second diff shows
    // that the old state was carried over and not built afresh.
    look.serviceNow = kNow - 100;
    look.commentsRead = comments;
    SnipeStates states;
    for (SnipeState& state : DiffListing({}, look).changed)
        states[state.itemId] = state;
    return states;
}

// One string per event, such as "7 group from ...", so that a mismatch prints readable text and
// the order of events is compared too.
std::vector<std::string> Tokens(const HistoryStep& step)
{
    std::vector<std::string> tokens;
    for (const TimelineEvent& event : step.events)
        tokens.push_back(event.itemId + " " + std::string(EventToken(event.kind)) + " " +
                         event.detail);
    return tokens;
}

TEST(HistoryDiff, FirstListingSaysByWhat)
{
    ListingLook look;
    // Five rows but three snipes: the row without an item id is skipped, and the second "1" adds
    // neither an event nor a state.
    look.rows = {Row("1"), Row("2"), Row("3"), Row(""), Row("1")};
    look.serviceNow = kNow;
    // Item "1" is left out on purpose of the case: a snipe with no entry here is reported as
    // merely seen in a listing.
    look.listedBy = {{"2", ListedBy::AddedHere}, {"3", ListedBy::Imported}};
    const HistoryStep step = DiffListing({}, look);
    const std::string rest =
        ": max bid 40.00, Not grouped, offset 8/6, ends 2027-01-15T09:00:00Z, status "
        "\"SCHEDULED\"";
    EXPECT_EQ(Tokens(step),
              (std::vector<std::string>{"1 listed seen in a listing" + rest,
                                        "2 listed added here" + rest, "3 listed imported" + rest}));
    ASSERT_EQ(step.changed.size(), 3u);
    EXPECT_EQ(step.changed[0].firstSeen, kNow);
    EXPECT_EQ(step.changed[0].serviceBid, "10.00");
    EXPECT_EQ(step.events[0].at, kNow);
}

TEST(HistoryDiff, EachChangeOfARowIsOneEvent)
{
    // Each case edits one row of an otherwise identical second listing. The lambdas capture
    // nothing, which is what lets them convert to the plain function pointer.
    const struct {
        const char* name;
        void (*change)(ListedSnipe&);
        std::vector<std::string> events;
    } cases[] = {
        {"nothing", [](ListedSnipe&) {}, {}},
        {"max bid",
         [](ListedSnipe& r) { r.maxBid = "45.00"; },
         {"7 max-bid from \"40.00\" to \"45.00\""}},
        {"group",
         [](ListedSnipe& r) { r.group = "Group 2 (left to win 1)"; },
         {"7 group from \"Not grouped\" to \"Group 2 (left to win 1)\""}},
        {"offsets",
         [](ListedSnipe& r) { r.offset = "10/6"; },
         {"7 offsets from \"8/6\" to \"10/6\""}},
        {"comment",
         [](ListedSnipe& r) { r.comment = "other"; },
         {"7 comment from \"note\" to \"other\""}},
        {"main status",
         [](ListedSnipe& r) { r.statusMain = "WON"; },
         {"7 status-main from \"SCHEDULED\" to \"WON\""}},
        {"mirror status",
         [](ListedSnipe& r) { r.statusMirror = "OUTBID"; },
         {"7 status-mirror from \"SCHEDULED\" to \"OUTBID\""}},
        {"end time",
         [](ListedSnipe& r) { r.endTime += 60; },
         {"7 end-time from 2027-01-15T09:00:00Z to 2027-01-15T09:01:00Z"}},
        {"title and high bid: state only",
         [](ListedSnipe& r) {
             // Both fields are kept in the state but have no event of their own, so the timeline
             // stays silent while the changed state must still be returned for storing.
             r.title = "New title";
             r.highBid = "12.00";
         },
         {}},
        {"two at once",
         [](ListedSnipe& r) {
             // Two changes in one row give two events, the max bid before the main status.
             r.maxBid = "50.00";
             r.statusMain = "OUTBID";
         },
         {"7 max-bid from \"40.00\" to \"50.00\"",
          "7 status-main from \"SCHEDULED\" to \"OUTBID\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SnipeStates previous = StatesOf({Row("7")});
        ListingLook look;
        look.rows = {Row("7")};
        c.change(look.rows[0]);
        look.serviceNow = kNow;
        look.commentsRead = true;
        const HistoryStep step = DiffListing(previous, look);
        EXPECT_EQ(Tokens(step), c.events);
        // Events alone cannot tell whether a state changed, because the title case has none, so
        // the unaltered case is picked out by its name.
        const bool stateChanged = std::string(c.name) != "nothing";
        ASSERT_EQ(step.changed.size(), stateChanged ? 1u : 0u);
        if (stateChanged) {
            EXPECT_EQ(step.changed[0].maxBid, look.rows[0].maxBid);
            EXPECT_EQ(step.changed[0].title, look.rows[0].title);
            EXPECT_EQ(step.changed[0].firstSeen, kNow - 100);
        }
    }
}

TEST(HistoryDiff, CommentsUnreadAreNoChange)
{
    const SnipeStates previous = StatesOf({Row("7")});
    ListingLook look;
    look.rows = {Row("7")};
    // An empty comment in a listing read without comments means unknown, not erased. Taken at face
    // value it would log a change from "note" to nothing and lose the stored text.
    look.rows[0].comment.clear();
    look.serviceNow = kNow;
    look.commentsRead = false;
    const HistoryStep step = DiffListing(previous, look);
    EXPECT_TRUE(step.events.empty());
    EXPECT_TRUE(step.changed.empty());
}

TEST(HistoryDiff, MissingSnipesAreGoneOnlyFromACompleteListing)
{
    const SnipeStates previous = StatesOf({Row("1"), Row("2"), Row("3")});
    ListingLook look;
    look.rows = {Row("1")};
    look.serviceNow = kNow;
    // A partial listing proves nothing about the snipes it lacks, so "2" and "3" stay as they are.
    look.complete = false;
    EXPECT_TRUE(DiffListing(previous, look).events.empty());

    look.complete = true;
    // Only "3" has a known cause; "2" falls back to deleted elsewhere.
    look.goneHow = {{"3", GoneHow::DeletedHere}};
    HistoryStep step = DiffListing(previous, look);
    std::vector<std::string> tokens = Tokens(step);
    // Sorted because the order among gone snipes is not part of what is checked.
    std::sort(tokens.begin(), tokens.end());
    EXPECT_EQ(tokens,
              (std::vector<std::string>{"2 gone deleted elsewhere", "3 gone deleted here"}));
    for (const SnipeState& state : step.changed)
        EXPECT_EQ(state.goneAt, kNow);

    // Gone once is gone: the next listing says nothing more, and a return is a new listing.
    SnipeStates after = previous;
    for (const SnipeState& state : step.changed)
        after[state.itemId] = state;
    look.goneHow.clear();
    EXPECT_TRUE(DiffListing(after, look).events.empty());
    look.rows.push_back(Row("2"));
    step = DiffListing(after, look);
    ASSERT_EQ(step.events.size(), 1u);
    EXPECT_EQ(step.events[0].kind, EventKind::Listed);
    EXPECT_EQ(step.events[0].detail.rfind("seen in a listing again:", 0), 0u);
    ASSERT_EQ(step.changed.size(), 1u);
    EXPECT_EQ(step.changed[0].gone, GoneHow::None);
    // The return clears the gone mark but keeps the first sighting, so the snipe continues its old
    // record.
    EXPECT_EQ(step.changed[0].firstSeen, kNow - 100);
}

TEST(HistoryDiff, PricesOnlyWhenTheAmountChanges)
{
    SnipeStates previous = StatesOf({Row("1"), Row("2")});
    previous["1"].price = "US $12.00";
    // Amounts are compared, not texts: "US $12.00" and "12.00" are equal. Each reading is compared
    // with the one before it in the same pass, so "2" gives two events but one changed state,
    // holding the last price.
    const std::vector<PriceReading> readings = {
        {"1", "US $12.00"}, // same
        {"2", "N/A"},       // no amount
        {"9", "5.00"},      // not a snipe of the history
        {"2", "US $15.50"}, // new
        {"2", "US $16.00"}, // read again in the same pass
        {"1", "12.00"},     // same amount, another form
    };
    const HistoryStep step = DiffPrices(previous, readings, kNow);
    EXPECT_EQ(Tokens(step), (std::vector<std::string>{"2 price US $15.50", "2 price US $16.00"}));
    ASSERT_EQ(step.changed.size(), 1u);
    EXPECT_EQ(step.changed[0].price, "US $16.00");
    EXPECT_EQ(step.changed[0].priceAt, kNow);
    EXPECT_EQ(step.changed[0].maxBid, "40.00");
}

} // namespace
} // namespace tzm::history
