/*
 * Drives the snipe event logic with scripted looks, each a set of rows plus a clock value, and
 * checks which events come out, then checks the texts and notices made from events and rows. Row
 * and Look build the input, Feed runs the looks through NextSnipeEvents, and Brief cuts the result
 * down for comparison. The state between looks lives in SnipeWatch: the next value of one step has
 * to go into the following step. Time comes in as a number, so no test here waits or reads the
 * system clock.
 */
#include "snipes/SnipeEvents.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tzm
{
namespace
{

using Kind = SnipeEventKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A fixed time keeps the results repeatable. Row narrows end times to 32 bits, and this value
// leaves about 447 million seconds before that would overflow.
constexpr std::int64_t kNow = 1'700'000'000;

// A row as the grid holds it, ending `left` seconds after kNow.
SnipeRow Row(std::string id, std::string high, std::string max, std::int64_t left,
             std::string status = "SCHEDULED", std::string mirror = "SCHEDULED")
{
    SnipeRow row;
    row.itemId = id;
    // The title is derived from the id, so expected texts such as "Title of 1" depend on this
    // prefix.
    row.title = "Title of " + id;
    row.highBid = std::move(high);
    row.maxBid = std::move(max);
    row.endTime = static_cast<std::int32_t>(kNow + left);
    row.statusMain = std::move(status);
    row.statusMirror = std::move(mirror);
    return row;
}

SnipeLook Look(std::vector<SnipeRow> rows, std::int64_t elapsed = 0)
{
    // Only the clock moves here; the rows keep end times counted from kNow. A row made with 700
    // and looked at with elapsed 101 therefore has 599 seconds left.
    return SnipeLook{std::move(rows), kNow + elapsed};
}

std::vector<std::pair<Kind, std::string>> Brief(const std::vector<SnipeEvent>& events)
{
    // Comparing only kind and item id keeps the tables short while still checking the order and
    // number of events; the texts have their own tests below.
    std::vector<std::pair<Kind, std::string>> out;
    for (const SnipeEvent& event : events)
        out.emplace_back(event.kind, event.itemId);
    return out;
}

// Feeds the looks in order; the events of each look.
std::vector<std::vector<SnipeEvent>> Feed(const std::vector<SnipeLook>& looks)
{
    // A fresh watch per call makes the first look in the list the start look, which is reported
    // differently from later ones.
    SnipeWatch watch;
    std::vector<std::vector<SnipeEvent>> all;
    for (const SnipeLook& look : looks) {
        SnipeWatchStep step = NextSnipeEvents(watch, look);
        // The new state must be in place before the next look is fed; otherwise that look would be
        // treated as the start again. The result has one entry per look, empty or not, so its
        // index matches the index of the look.
        watch = std::move(step.next);
        all.push_back(std::move(step.events));
    }
    return all;
}

struct PairCase {
    // Also becomes part of the gtest test name, so it must stay unique within the table even after
    // the characters are replaced.
    const char* name;
    std::vector<SnipeRow> previous;
    std::vector<SnipeRow> current;
    std::int64_t elapsed; // seconds between the two looks
    std::vector<std::pair<Kind, std::string>> expected;
};

class SnipeEventPairs : public ::testing::TestWithParam<PairCase>
{
};

// Two looks after login: what the second yields over the first.
TEST_P(SnipeEventPairs, YieldsTheEventsOfTheSecondLook)
{
    const PairCase& c = GetParam();
    const auto events = Feed({Look(c.previous), Look(c.current, c.elapsed)});
    // Only the second look is compared. Where the first rows are already outbid, as in "still
    // outbid", the first look yields a start summary that is left out here.
    EXPECT_EQ(Brief(events[1]), c.expected) << c.name;
}

// The ten minute mark is 600 seconds and is crossed when the time left goes from above it to at or
// below it: 601 then 600 is a crossing, 600 then 590 is not. A crossing gives an event only while
// the snipe is outbid, and it takes the place of a plain Outbid in the same look. An end time that
// has passed does not finish a snipe by itself: with the status still SCHEDULED, the row 10
// seconds past its end yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, SnipeEventPairs,
    ::testing::Values(
        PairCase{"price crosses the maximum",
                 {Row("1", "1,100.00", "1200.00", 3600)},
                 {Row("1", "1,450.00", "1200.00", 3500)},
                 100,
                 {{Kind::Outbid, "1"}}},
        PairCase{"still outbid: nothing again",
                 {Row("1", "1300", "1200", 3600)},
                 {Row("1", "1400", "1200", 3500)},
                 100,
                 {}},
        PairCase{"grouped number beyond an ungrouped maximum",
                 {Row("1", "999.00", "1000", 3600)},
                 {Row("1", "1.000,01", "1000", 3600)},
                 0,
                 {{Kind::Outbid, "1"}}},
        PairCase{"equal is not outbid",
                 {Row("1", "900", "1000", 3600)},
                 {Row("1", "1,000.00", "1000", 3600)},
                 0,
                 {}},
        PairCase{"a new snipe that is outbid",
                 {Row("1", "10", "20", 3600)},
                 {Row("1", "10", "20", 3600), Row("2", "30", "20", 3600)},
                 0,
                 {{Kind::Outbid, "2"}}},
        PairCase{"a new snipe that is not outbid", {}, {Row("2", "10", "20", 3600)}, 0, {}},
        PairCase{"outbid after its end: nothing",
                 {Row("1", "10", "20", 50)},
                 {Row("1", "30", "20", 50)},
                 60,
                 {}},
        PairCase{"grouped out: no longer scheduled, no outbid",
                 {Row("1", "10", "20", 3600, "NOT BID - GROUP WON", "N/A")},
                 {Row("1", "30", "20", 3600, "NOT BID - GROUP WON", "N/A")},
                 0,
                 {}},
        PairCase{"outbid crosses ten minutes",
                 {Row("1", "30", "20", 700)},
                 {Row("1", "31", "20", 700)},
                 101,
                 {{Kind::EndingSoonOutbid, "1"}}},
        PairCase{"exactly ten minutes left counts as crossed",
                 {Row("1", "30", "20", 601)},
                 {Row("1", "30", "20", 601)},
                 1,
                 {{Kind::EndingSoonOutbid, "1"}}},
        PairCase{"already under ten minutes: no crossing",
                 {Row("1", "30", "20", 600)},
                 {Row("1", "30", "20", 600)},
                 10,
                 {}},
        PairCase{"crosses ten minutes without being outbid",
                 {Row("1", "10", "20", 700)},
                 {Row("1", "10", "20", 700)},
                 200,
                 {}},
        PairCase{"outbid as it crosses: one event says both",
                 {Row("1", "10", "20", 700)},
                 {Row("1", "30", "20", 700)},
                 200,
                 {{Kind::EndingSoonOutbid, "1"}}},
        PairCase{"won on both servers",
                 {Row("1", "10", "20", 60)},
                 {Row("1", "15", "20", 60, "WON", "WON")},
                 120,
                 {{Kind::Finished, "1"}, {Kind::MirrorFinished, "1"}}},
        PairCase{"the mirror finishes first",
                 {Row("1", "10", "20", 60)},
                 {Row("1", "10", "20", 60, "SCHEDULED", "OUTBID")},
                 0,
                 {{Kind::MirrorFinished, "1"}}},
        PairCase{"a mirror record that went missing is no outcome",
                 {Row("1", "10", "20", 600)},
                 {Row("1", "10", "20", 600, "SCHEDULED", "N/A")},
                 0,
                 {}},
        PairCase{"finished stays finished",
                 {Row("1", "10", "20", -60, "WON", "WON")},
                 {Row("1", "10", "20", -60, "WON", "WON")},
                 60,
                 {}},
        PairCase{"matched by item id, not by row",
                 {Row("1", "30", "20", 3600), Row("2", "10", "20", 3600)},
                 {Row("2", "10", "20", 3600), Row("1", "30", "20", 3600)},
                 0,
                 {}},
        PairCase{"rows without an item id are no snipes",
                 {Row("", "10", "20", 3600)},
                 {Row("", "30", "20", 3600)},
                 0,
                 {}},
        PairCase{"of two rows with one id the first counts",
                 {Row("1", "10", "20", 3600)},
                 {Row("1", "10", "20", 3600), Row("1", "30", "20", 3600)},
                 0,
                 {}},
        PairCase{"events in the order of the rows",
                 {Row("1", "10", "20", 3600), Row("2", "10", "20", 60), Row("3", "10", "20", 700)},
                 {Row("3", "30", "20", 700), Row("2", "10", "20", 60, "OUTBID", "OUTBID"),
                  Row("1", "30", "20", 3600)},
                 200,
                 {{Kind::EndingSoonOutbid, "3"},
                  {Kind::Finished, "2"},
                  {Kind::MirrorFinished, "2"},
                  {Kind::Outbid, "1"}}}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in these names, so "equal is not
        // outbid" becomes "equal_is_not_outbid".
        std::string name = info.param.name;
        for (char& c : name) {
            // std::isalnum is undefined for negative values, which a plain char can hold, hence
            // the cast.
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

TEST(SnipeEventsStart, TheFirstLookSummarisesInsteadOfReporting)
{
    // With the title empty the texts fall back to "Item " and the item id, here "Item 4".
    SnipeRow noTitle = Row("4", "50", "20", 3600);
    noTitle.title.clear();
    // Rows 1, 4 and 5 are outbid, row 2 is below its maximum and row 3 has ended. Row 5 is already
    // inside the last ten minutes, yet it is only part of the summary and gets no event of its
    // own.
    const auto events = Feed({Look({Row("1", "30", "20", 3600), Row("2", "10", "20", 3600),
                                    Row("3", "30", "20", 500, "WON", "WON"), noTitle,
                                    Row("5", "1,450.00", "1200", 500)})});
    // An assertion rather than an expectation, because the next line indexes the first event and
    // must not run on an empty list.
    ASSERT_EQ(events[0].size(), 1u);
    const SnipeEvent& summary = events[0][0];
    EXPECT_EQ(summary.kind, Kind::StartSummary);
    EXPECT_EQ(summary.count, 3); // the ended one does not count
    EXPECT_THAT(summary.titles, ElementsAre("Title of 1", "Item 4", "Title of 5"));
    EXPECT_EQ(EventSummaryText(summary), "3 snipes outbid");
    EXPECT_EQ(EventBodyText(summary), "Title of 1\nItem 4\nTitle of 5");
}

TEST(SnipeEventsStart, NothingOutbidAtTheStartSaysNothing)
{
    // The second look also shows that a snipe leaving the list yields no event.
    const auto events = Feed({Look({Row("1", "10", "20", 3600)}), Look({})});
    EXPECT_THAT(events[0], IsEmpty());
    EXPECT_THAT(events[1], IsEmpty());
}

TEST(SnipeEventsStart, AnEmptyFirstLookIsStillTheStart)
{
    // Snipes added after an empty start are new ones.
    const auto events = Feed({Look({}), Look({Row("1", "30", "20", 3600)})});
    // The empty look uses up the start even though it reports nothing. The watch has to remember
    // that, or row 1 would come out as a StartSummary instead of an Outbid.
    EXPECT_THAT(events[0], IsEmpty());
    EXPECT_EQ(Brief(events[1]), (std::vector<std::pair<Kind, std::string>>{{Kind::Outbid, "1"}}));
}

TEST(SnipeEventsStart, ManyOutbidAreCountedBeyondTheNamedOnes)
{
    std::vector<SnipeRow> rows;
    for (int i = 1; i <= 8; ++i)
        rows.push_back(Row(std::to_string(i), "30", "20", 3600));
    const auto events = Feed({Look(rows)});
    ASSERT_EQ(events[0].size(), 1u);
    EXPECT_EQ(EventSummaryText(events[0][0]), "8 snipes outbid");
    // The body names the first five titles in row order and counts the rest, 8 - 5 = 3, while the
    // summary line gives the full count.
    EXPECT_EQ(EventBodyText(events[0][0]),
              "Title of 1\nTitle of 2\nTitle of 3\nTitle of 4\nTitle of 5\nand 3 more");
    // A count of one takes the singular form.
    EXPECT_EQ(EventSummaryText(Feed({Look({Row("1", "30", "20", 9)})})[0][0]), "1 snipe outbid");
}

TEST(SnipeEventsSequence, OutbidOncePerMaximumBid)
{
    // A page that cannot be read and a listing that lags the page dip below the maximum; only
    // a new maximum bid arms the event again.
    const auto events = Feed({
        Look({Row("1", "10", "20", 3600)}),
        Look({Row("1", "30", "20", 3600)}, 10),
        Look({Row("1", "N/A", "20", 3600)}, 20),
        Look({Row("1", "19", "20", 3600)}, 30),
        Look({Row("1", "31", "20", 3600)}, 40),
        Look({Row("1", "31", "40", 3600)}, 50),
        Look({Row("1", "45", "40", 3600)}, 60),
        Look({Row("1", "46", "40", 3600)}, 70),
    });
    // Stores the look index of each event, so the one list checks both how many events came and
    // when.
    std::vector<std::size_t> outbidAt;
    for (std::size_t i = 0; i < events.size(); ++i) {
        for (const SnipeEvent& event : events[i]) {
            EXPECT_EQ(event.kind, Kind::Outbid);
            outbidAt.push_back(i);
        }
    }
    EXPECT_THAT(outbidAt, ElementsAre(1u, 6u));
}

TEST(SnipeEventsSequence, EndingSoonOncePerSnipe)
{
    // The end time moving back (a clock correction) does not make a second crossing.
    const auto events = Feed({
        Look({Row("1", "30", "20", 700)}),
        Look({Row("1", "30", "20", 700)}, 150),
        Look({Row("1", "30", "20", 900)}, 150),
        Look({Row("1", "30", "20", 900)}, 400),
    });
    EXPECT_EQ(events[0].size(), 1u); // the start summary
    EXPECT_EQ(Brief(events[1]),
              (std::vector<std::pair<Kind, std::string>>{{Kind::EndingSoonOutbid, "1"}}));
    EXPECT_THAT(events[2], IsEmpty());
    EXPECT_THAT(events[3], IsEmpty());
}

TEST(SnipeEventsSequence, ASnipeThatDropsOutIsNoNewOneWhenItComesBack)
{
    // A listing cut short leaves a snipe out; when it comes back only what changed counts.
    const auto events = Feed({
        Look({Row("1", "30", "20", 3600), Row("2", "10", "20", 100)}),
        Look({Row("2", "10", "20", 100)}, 10),
        Look({Row("1", "30", "20", 3600), Row("2", "10", "20", 100)}, 20),
        Look({Row("2", "10", "20", 100)}, 30),
        Look({Row("2", "10", "20", 100, "WON", "WON"), Row("1", "30", "20", 3600)}, 200),
    });
    EXPECT_THAT(events[1], IsEmpty());
    EXPECT_THAT(events[2], IsEmpty());
    EXPECT_THAT(events[3], IsEmpty());
    EXPECT_EQ(Brief(events[4]), (std::vector<std::pair<Kind, std::string>>{
                                    {Kind::Finished, "2"}, {Kind::MirrorFinished, "2"}}));
}

TEST(SnipeEventsSequence, TheClockAloneCanCross)
{
    // The same rows looked at again later: the crossing needs no new listing.
    const std::vector<SnipeRow> rows = {Row("1", "30", "20", 660)};
    // The time left is 660, 630, 599 and 570 seconds, so only the third look crosses the mark.
    const auto events = Feed({Look(rows), Look(rows, 30), Look(rows, 61), Look(rows, 90)});
    EXPECT_THAT(events[1], IsEmpty());
    EXPECT_EQ(Brief(events[2]),
              (std::vector<std::pair<Kind, std::string>>{{Kind::EndingSoonOutbid, "1"}}));
    EXPECT_THAT(events[3], IsEmpty());
}

TEST(SnipeEventsSequence, AMissingMirrorRecordKeepsTheLastStatus)
{
    // The "N/A" in the second look must neither raise an event nor wipe out the remembered
    // SCHEDULED, because the third look still has to report the mirror's change to WON.
    const auto events = Feed({
        Look({Row("1", "10", "20", 60)}),
        Look({Row("1", "10", "20", 60, "SCHEDULED", "N/A")}, 10),
        Look({Row("1", "10", "20", 60, "WON", "WON")}, 100),
    });
    EXPECT_THAT(events[1], IsEmpty());
    EXPECT_EQ(Brief(events[2]), (std::vector<std::pair<Kind, std::string>>{
                                    {Kind::Finished, "1"}, {Kind::MirrorFinished, "1"}}));
}

TEST(SnipeEventTexts, CarryTheFiguresOfTheRow)
{
    // Row 7 starts with 300 seconds left, already under ten minutes, so going over its maximum is
    // a plain Outbid. Row 8 yields two events, one for each server: its empty main status counts
    // as finished although an hour is left, and no Outbid is added for its price. Row 9 yields
    // one, since its mirror status "N/A" is no outcome.
    const auto events = Feed({
        Look({Row("7", "1,100.00", "1200.00", 300), Row("8", "10", "20", 3600),
              Row("9", "10", "20", 3600)}),
        Look({Row("7", "1,450.00", "1200.00", 147), Row("8", "25.5", "20", 3600, "", "OUTBID"),
              Row("9", "19", "20", -5, "CANCELLED - LISTING REMOVED", "N/A")}),
    });
    // The fixed indices below rely on this count, so the test stops here if it differs.
    ASSERT_EQ(events[1].size(), 4u);
    const SnipeEvent& outbid = events[1][0];
    EXPECT_EQ(EventSummaryText(outbid), "Title of 7");
    EXPECT_EQ(EventBodyText(outbid), "High bid 1,450.00 over your 1,200.00, ends in 2 m 27 s");
    // The event keeps the comma form of the time and the bids as the row wrote them, "1200.00" for
    // instance. Only the body text drops the commas and regroups the amounts to "1,200.00".
    EXPECT_EQ(outbid.timeToEnd, "2 m, 27 s");
    EXPECT_EQ(outbid.highBid, "1,450.00");
    EXPECT_EQ(outbid.maxBid, "1200.00");
    EXPECT_EQ(outbid.status, "SCHEDULED");

    const SnipeEvent& ended = events[1][1];
    EXPECT_EQ(ended.kind, Kind::Finished);
    EXPECT_EQ(ended.status, "ENDED"); // the service left the status empty
    EXPECT_EQ(EventBodyText(ended), "Finished: ENDED (high bid 25.50, your maximum 20.00)");
    const SnipeEvent& mirror = events[1][2];
    EXPECT_EQ(mirror.kind, Kind::MirrorFinished);
    EXPECT_EQ(EventBodyText(mirror),
              "Finished on the mirror: OUTBID (high bid 25.50, your maximum 20.00)");
    const SnipeEvent& removed = events[1][3];
    EXPECT_EQ(removed.status, "CANCELLED - LISTING REMOVED");
    EXPECT_EQ(removed.timeToEnd, "ENDED");

    // A copy with only the kind and time changed shows that the wording follows from the kind, and
    // that the time is taken from the event's own field instead of being worked out again.
    SnipeEvent soon = outbid;
    soon.kind = Kind::EndingSoonOutbid;
    soon.timeToEnd = "9 m, 58 s";
    EXPECT_EQ(EventBodyText(soon),
              "Ending soon and outbid: high bid 1,450.00 over your 1,200.00, ends in 9 m 58 s");
}

// The amounts test of ReadAmount has a different struct with this same name in the same outer
// namespace. The unnamed namespace keeps the two apart; without it, linking both into one program
// would break the one definition rule.
struct AmountCase {
    std::string text;
    std::string written;
};

class FormatAmountTable : public ::testing::TestWithParam<AmountCase>
{
};

TEST_P(FormatAmountTable, Writes)
{
    EXPECT_EQ(FormatAmountText(GetParam().text), GetParam().written) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, FormatAmountTable,
    ::testing::Values(AmountCase{"1450", "1,450.00"}, AmountCase{"1,450.00", "1,450.00"},
                      AmountCase{"1.234,56", "1,234.56"}, AmountCase{"0.5", "0.50"},
                      AmountCase{"999.995", "999,995.00"}, // a lone "." before three digits groups
                      AmountCase{"1234567.89", "1,234,567.89"}, AmountCase{"  12 ", "12.00"},
                      AmountCase{"100", "100.00"}, AmountCase{"1000", "1,000.00"},
                      AmountCase{"N/A", "N/A"}, AmountCase{"", ""}, AmountCase{"12 USD", "12 USD"},
                      AmountCase{"-5", "-5"}, AmountCase{".", "."},
                      AmountCase{"99999999999999999999", "99999999999999999999"}));

TEST(SnipeEventTexts, TimeLeftPhraseDropsTheCommas)
{
    // Leading units that are zero are left out, but a zero between others stays: 93605 seconds is
    // 1 day, 2 hours, 0 minutes and 5 seconds. Less than a minute is written with the word
    // "seconds", and a time in the past becomes "ENDED".
    EXPECT_EQ(TimeLeftPhrase(kNow + 147, kNow), "2 m 27 s");
    EXPECT_EQ(TimeLeftPhrase(kNow + 86400 + 7200 + 5, kNow), "1 d 2 h 0 m 5 s");
    EXPECT_EQ(TimeLeftPhrase(kNow + 45, kNow), "45 seconds");
    EXPECT_EQ(TimeLeftPhrase(kNow - 1, kNow), "ENDED");
}

TEST(SnipeEventTexts, NamesForTheCommandLine)
{
    // The words are written out literally, so renaming an enumerator does not alter what is
    // expected here.
    EXPECT_EQ(EventName(Kind::StartSummary), "summary");
    EXPECT_EQ(EventName(Kind::Outbid), "outbid");
    EXPECT_EQ(EventName(Kind::EndingSoonOutbid), "ending-soon");
    EXPECT_EQ(EventName(Kind::Finished), "finished");
    EXPECT_EQ(EventName(Kind::MirrorFinished), "mirror-finished");
}

TEST(SnipeListSummaryText, CountsSnipesOutbidAndTheNextEnd)
{
    // Ten rows that are not outbid plus a, b, c and d make 14; the row without an id is not
    // counted. Only a and b are outbid, with "1.450,00" read as 1450 against 1200. Row a gives the
    // next end of 147 seconds, because c is finished and the end of d has passed.
    std::vector<SnipeRow> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(Row(std::to_string(i), "10", "20", 3600 + i));
    rows.push_back(Row("a", "30", "20", 147));
    rows.push_back(Row("b", "1.450,00", "1200", 500));
    rows.push_back(Row("c", "30", "20", 20, "WON", "WON")); // ended: neither outbid nor next
    rows.push_back(Row("d", "30", "20", -3));               // its end has passed
    rows.push_back(Row("", "", "", 0));                     // an empty grid row
    // The separator is the single byte B7, which is not valid UTF-8 on its own, so the expected
    // text must stay byte for byte in this form.
    EXPECT_EQ(SnipeListSummary(rows, kNow), "14 snipes \xB7 2 outbid \xB7 next ends in 2 m 27 s");
    // With no running snipe left, the part about the next end is dropped instead of showing a zero
    // time.
    EXPECT_EQ(SnipeListSummary({Row("c", "30", "20", 20, "WON", "WON")}, kNow),
              "1 snipe \xB7 0 outbid");
    EXPECT_EQ(SnipeListSummary({}, kNow), "0 snipes \xB7 0 outbid");
}

} // namespace
} // namespace tzm

namespace tzm
{
namespace
{

TEST(SnipeEventNotices, MapEachEventToItsKeyTextsActionsAndUrgency)
{
    using Urgency = EventNotice::Urgency;
    using Actions = std::vector<std::pair<std::string, std::string>>;
    const Actions show = {{"default", "Show"}};
    // The edit action goes with the two outbid kinds only; finished events and the summary offer
    // just "Show".
    const Actions showAndEdit = {{"default", "Show"}, {"edit", "Edit snipe"}};
    // The amounts and the time are given in raw form, so the cases also check that the notice text
    // is formatted: "1450" has to appear as "1,450.00" and the time without its commas.
    const auto event = [](Kind kind, std::string title) {
        SnipeEvent e;
        e.kind = kind;
        e.itemId = "1101";
        e.title = std::move(title);
        e.highBid = "1450";
        e.maxBid = "1200.00";
        e.timeToEnd = "0 d, 0 h, 9 m, 5 s";
        e.status = "WON";
        return e;
    };
    // The summary covers several snipes and has no item id here, so its key is the fixed
    // ":summary".
    SnipeEvent summary;
    summary.kind = Kind::StartSummary;
    summary.count = 2;
    summary.titles = {"Leica", "Item 1104"};

    struct Case {
        const char* name;
        SnipeEvent event;
        std::string key;
        std::string summary;
        std::string body;
        Actions actions;
        Urgency urgency;
    };
    // Outbid and ending soon share the bare item id as key, and so does finished, while the
    // mirror's result gets the suffix ":mirror" and so stays distinct from the main one. Ending
    // soon while outbid is the only critical case.
    const Case cases[] = {
        {"start summary", summary, ":summary", "2 snipes outbid", "Leica\nItem 1104", show,
         Urgency::Normal},
        {"outbid", event(Kind::Outbid, "Leica"), "1101", "Leica",
         "High bid 1,450.00 over your 1,200.00, ends in 0 d 0 h 9 m 5 s", showAndEdit,
         Urgency::Normal},
        {"ending soon while outbid", event(Kind::EndingSoonOutbid, "Leica"), "1101", "Leica",
         "Ending soon and outbid: high bid 1,450.00 over your 1,200.00, ends in 0 d 0 h 9 m 5 s",
         showAndEdit, Urgency::Critical},
        {"finished, no title", event(Kind::Finished, ""), "1101", "Item 1101",
         "Finished: WON (high bid 1,450.00, your maximum 1,200.00)", show, Urgency::Normal},
        {"finished on the mirror", event(Kind::MirrorFinished, "Leica"), "1101:mirror", "Leica",
         "Finished on the mirror: WON (high bid 1,450.00, your maximum 1,200.00)", show,
         Urgency::Normal},
    };
    for (const Case& c : cases) {
        // Adds the case name to any failure below, which would otherwise point at the same lines
        // for each case.
        SCOPED_TRACE(c.name);
        const EventNotice notice = NoticeOf(c.event);
        EXPECT_EQ(notice.key, c.key);
        EXPECT_EQ(notice.summary, c.summary);
        EXPECT_EQ(notice.body, c.body);
        EXPECT_EQ(notice.actions, c.actions);
        EXPECT_EQ(notice.urgency, c.urgency);
    }
}

} // namespace
} // namespace tzm
