/*
 * Checks how the service's text answers become snipe rows, and how its clock answer is read.
 * MainRecord and MirrorEntry hold one well-formed record each; a test changes the fields it is
 * about, MainAnswer and MirrorAnswer write them out, and Parse hands exact-size copies to
 * ParseListing with a fixed time. MirrorIndex, the lookup of mirror records by item id, is also
 * tested directly. Later tests cut answers at each length, vary the record layout, repeat ids in
 * foreign fields and feed in random text.
 */
#include "snipes/ListingParser.h"

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace tzm
{
namespace
{

// The separator counts only as a whole: an answer that ends in its first four characters has not
// closed its last field.
constexpr const char* kSep = "|#!#|";
// A fixed time keeps the texts for the remaining time the same on every run.
constexpr std::int64_t kNow = 1'700'000'000;

// The members stand in the order of the answer: id is field 0, offset is field 9, and the comment
// is field 10 when comments are on. The defaults make a complete ungrouped record, so a test sets
// only what it is about.
struct MainRecord {
    std::string id = "110000000001";
    std::string endTime = "1700003725"; // 1 h, 2 m, 5 s after kNow
    std::string highBid = "12.50";
    std::string maxBid = "20.00";
    std::string flag = "N";
    std::string status;
    std::string title = "Brass telescope";
    std::string group = "0";
    // No test expects this text in a row. It has to be written all the same, because the offset
    // would otherwise move up to position 8.
    std::string unread = "x";
    std::string offset = "8";
    std::string comment = "for dad";
};

// The id is field 0, the flag field 3, the status field 4 and the offset field 8. The default id
// equals that of MainRecord, so a default entry is the mirror record of a default main record.
struct MirrorEntry {
    std::string id = "110000000001";
    std::string f1 = "1700003725";
    std::string f2 = "12.50";
    std::string flag = "N";
    std::string status;
    std::string f5 = "a";
    std::string f6 = "b";
    std::string f7 = "c";
    std::string offset = "6";
};

// The layout the service writes: a marker line, then per record a separator before each field,
// one after the last, and a line break.
std::string MainRecordText(const MainRecord& r, bool comments)
{
    std::string text;
    // This list fixes the positions of the fields, and the parser goes by position alone. Moving
    // an entry would change what each later field means.
    for (const std::string* field : {&r.id, &r.endTime, &r.highBid, &r.maxBid, &r.flag, &r.status,
                                     &r.title, &r.group, &r.unread, &r.offset}) {
        text += kSep;
        text += *field;
    }
    text += kSep;
    // The comment follows the separator that closed the offset and brings only its own closing
    // one: 11 separators without comments, 12 with them.
    if (comments) {
        text += r.comment;
        text += kSep;
    }
    return text + "\n";
}

std::string MainAnswer(const std::vector<MainRecord>& records, bool comments = false)
{
    std::string text = "OK MAIN LISTED\n";
    for (const MainRecord& r : records)
        text += MainRecordText(r, comments);
    return text;
}

std::string MirrorAnswer(const std::vector<MirrorEntry>& records)
{
    std::string text = "OK MIRROR LISTED\n";
    for (const MirrorEntry& r : records) {
        for (const std::string* field :
             {&r.id, &r.f1, &r.f2, &r.flag, &r.status, &r.f5, &r.f6, &r.f7, &r.offset}) {
            text += kSep;
            text += *field;
        }
        text += kSep;
        text += "\n";
    }
    return text;
}

// A heap copy of exactly the answer's size, so that a read past its end is caught by the
// address sanitizer.
class ExactCopy
{
public:
    explicit ExactCopy(std::string_view text) : m_data(new char[text.size()]), m_size(text.size())
    {
        // An empty view may hold a null pointer, which memcpy must not be given even for a length
        // of zero.
        if (!text.empty())
            std::memcpy(m_data.get(), text.data(), text.size());
    }
    std::string_view view() const { return {m_data.get(), m_size}; }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size;
};

ListingResult Parse(std::string_view main, std::string_view mirror, bool comments = false)
{
    // The copies are named so that they live through the call. They are gone when the caller looks
    // at the rows, so a row that still pointed into an answer would be caught as well.
    const ExactCopy mainCopy(main);
    const ExactCopy mirrorCopy(mirror);
    return ParseListing(mainCopy.view(), mirrorCopy.view(), comments, kNow);
}

auto Tie(const SnipeRow& r)
{
    // Compares all listed members at once. A member added to SnipeRow has to be added here too, or
    // SameRow will not notice a difference in it. The tuple holds references, so the row must
    // outlive it.
    return std::tie(r.itemId, r.title, r.group, r.highBid, r.maxBid, r.offset, r.timeToEnd,
                    r.statusMain, r.statusMirror, r.comment, r.endTime, r.mainOffset,
                    r.mirrorOffset, r.groupNumber);
}

bool SameRow(const SnipeRow& a, const SnipeRow& b)
{
    return Tie(a) == Tie(b);
}

// ---- clock ----------------------------------------------------------------------------------

struct ClockCase {
    std::string answer;
    // Empty when no time can be read at all, which is different from a time of 0.
    std::optional<std::int32_t> time;
};

class ClockAnswerTable : public ::testing::TestWithParam<ClockCase>
{
};

TEST_P(ClockAnswerTable, ReadsTheFirstField)
{
    const ExactCopy copy(GetParam().answer);
    EXPECT_EQ(ParseClockAnswer(copy.view()), GetParam().time) << GetParam().answer;
}

// The field is what stands between the first two separators, and text before the first one is
// ignored. Its number is read after leading blanks up to the first other character, so "-5x" gives
// -5 and "abc" gives 0, and 99999999999 is held at INT32_MAX. Without both separators there is no
// field and so no time, even if digits are there.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClockAnswerTable,
    ::testing::Values(ClockCase{"|#!#|1700000000|#!#|\n", 1700000000},
                      ClockCase{"TIME|#!#| 42|#!#|rest|#!#|", 42}, ClockCase{"|#!#|-5x|#!#|", -5},
                      ClockCase{"|#!#|abc|#!#|", 0}, ClockCase{"|#!#||#!#|", 0},
                      ClockCase{"|#!#|99999999999|#!#|", INT32_MAX}, ClockCase{"", std::nullopt},
                      ClockCase{"1700000000", std::nullopt},
                      ClockCase{"|#!#|1700000000", std::nullopt},
                      ClockCase{"|#!#|1700000000|#!#", std::nullopt}));

// The skew is local time minus service time, so it is positive when the local clock is ahead.
struct SkewCase {
    std::int64_t local;
    std::int32_t service;
    std::int32_t skew;
};

class ClockSkewTable : public ::testing::TestWithParam<SkewCase>
{
};

TEST_P(ClockSkewTable, IgnoresLessThanTwoSeconds)
{
    EXPECT_EQ(ComputeClockSkew(GetParam().local, GetParam().service), GetParam().skew);
}

// A difference of one second either way counts as none, while two seconds are kept in full. The
// extreme cases check the clamping to 32 bits: LLONG_MAX minus -5 does not even fit into 64 bits,
// so a plain subtraction would overflow before the result could be limited.
INSTANTIATE_TEST_SUITE_P(
    Skews, ClockSkewTable,
    ::testing::Values(SkewCase{kNow, kNow, 0}, SkewCase{kNow, kNow - 1, 0},
                      SkewCase{kNow, kNow + 1, 0}, SkewCase{kNow, kNow - 2, 2},
                      SkewCase{kNow, kNow + 2, -2}, SkewCase{kNow, kNow - 3600, 3600},
                      SkewCase{kNow, 0, kNow}, SkewCase{LLONG_MAX, 0, INT32_MAX},
                      SkewCase{LLONG_MAX, -5, INT32_MAX}, SkewCase{LLONG_MIN, 5, INT32_MIN},
                      SkewCase{LLONG_MIN, -5, INT32_MIN}));

// ---- records ----------------------------------------------------------------------------------

TEST(ParseListing, MarkerWithoutSeparatorGivesNoRows)
{
    // None of these answers closes a first field, so no record has begun. That is an empty list,
    // not one cut short, and truncated must stay false.
    for (const std::string main : {"OK MAIN LISTED", "", "OK MAIN LISTED|#!#|",
                                   "OK MAIN LISTED|#!#|12345", "OK MAIN LISTED|#!#"}) {
        const ListingResult result = Parse(main, MirrorAnswer({}));
        EXPECT_TRUE(result.rows.empty()) << main;
        EXPECT_FALSE(result.truncated) << main;
        EXPECT_EQ(result.recordsLeftOut, 0u) << main;
    }
}

TEST(ParseListing, FillsEveryColumnOfARecord)
{
    MainRecord r;
    r.status = "Bid placed";
    MirrorEntry m;
    // Differs from the main offset of 8, so that the joined column "8/10" shows which side each
    // number came from.
    m.offset = "10";
    const ListingResult result = Parse(MainAnswer({r}, true), MirrorAnswer({m}), true);
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_FALSE(result.truncated);
    const SnipeRow& row = result.rows[0];
    EXPECT_EQ(row.itemId, "110000000001");
    EXPECT_EQ(row.title, "Brass telescope");
    EXPECT_EQ(row.group, "Not grouped");
    EXPECT_EQ(row.highBid, "12.50");
    EXPECT_EQ(row.maxBid, "20.00");
    EXPECT_EQ(row.offset, "8/10");
    EXPECT_EQ(row.timeToEnd, "1 h, 2 m, 5 s");
    EXPECT_EQ(row.statusMain, "Bid placed");
    // The entry has the flag "N" and no status, which is shown as scheduled.
    EXPECT_EQ(row.statusMirror, "SCHEDULED");
    EXPECT_EQ(row.comment, "for dad");
    EXPECT_EQ(row.endTime, 1700003725);
    EXPECT_EQ(row.mainOffset, 8);
    EXPECT_EQ(row.mirrorOffset, 10);
    EXPECT_EQ(row.groupNumber, 0);
}

TEST(ParseListing, FieldsAreNeitherTrimmedNorReadBeyondTheirNumber)
{
    MainRecord r;
    r.title = "  spaced title\t";
    // Reads as the time 0, which lies before kNow, so the row shows as ended.
    r.endTime = "not a time";
    // The number and the shown text part ways here: mainOffset reads 12 after the blank and stops
    // at the s, while the column keeps the field as it came.
    r.offset = " 12s";
    r.highBid = "";
    const ListingResult result = Parse(MainAnswer({r}), MirrorAnswer({}));
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].title, "  spaced title\t");
    EXPECT_EQ(result.rows[0].endTime, 0);
    EXPECT_EQ(result.rows[0].timeToEnd, "ENDED");
    EXPECT_EQ(result.rows[0].mainOffset, 12);
    EXPECT_EQ(result.rows[0].offset, " 12s");
    EXPECT_EQ(result.rows[0].highBid, "");
}

TEST(ParseListing, CommentsOnlyWhenEnabled)
{
    // Two records are needed: if a comment were expected where none is sent, the parser would take
    // the start of the second record for it and the second row would be wrong.
    const ListingResult without = Parse(MainAnswer({MainRecord{}, MainRecord{}}), "");
    ASSERT_EQ(without.rows.size(), 2u);
    EXPECT_FALSE(without.truncated);
    EXPECT_EQ(without.rows[0].comment, "");
    EXPECT_EQ(without.rows[1].itemId, "110000000001");

    MainRecord second;
    // An empty comment still has its closing separator, so the record is complete.
    second.comment = "";
    const ListingResult with = Parse(MainAnswer({MainRecord{}, second}, true), "", true);
    ASSERT_EQ(with.rows.size(), 2u);
    EXPECT_EQ(with.rows[0].comment, "for dad");
    EXPECT_EQ(with.rows[1].comment, "");
}

TEST(ParseListing, AnyBoundaryTextBetweenRecords)
{
    MainRecord a;
    a.id = "1";
    MainRecord b;
    b.id = "2";
    MainRecord c;
    c.id = "3";
    // The parser skips whatever stands between a record's last separator and the next one. The
    // three records end in a carriage return with line break, in nothing, so that two separators
    // touch, and in plain text that holds no separator and ends the list normally.
    std::string main = "OK MAIN LISTED";
    std::string text = MainRecordText(a, false);
    // Takes off the line break that MainRecordText adds, so that another boundary can stand in its
    // place.
    main += text.substr(0, text.size() - 1) + "\r\n";
    text = MainRecordText(b, false);
    main += text.substr(0, text.size() - 1); // no boundary text at all
    text = MainRecordText(c, false);
    main += text.substr(0, text.size() - 1) + "trailing junk";
    const ListingResult result = Parse(main, "");
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(result.rows[0].itemId, "1");
    EXPECT_EQ(result.rows[1].itemId, "2");
    EXPECT_EQ(result.rows[2].itemId, "3");
    EXPECT_FALSE(result.truncated);
}

// Shared by the main and the mirror table, whose rules differ.
struct StatusCase {
    std::string flag;
    std::string status;
    std::string shown;
};

class MainStatusTable : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(MainStatusTable, Column7)
{
    MainRecord r;
    r.flag = GetParam().flag;
    r.status = GetParam().status;
    const ListingResult result = Parse(MainAnswer({r}), "");
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].statusMain, GetParam().shown);
}

// A status that is not empty is shown as it is, whatever the flag. Only an empty one looks at the
// flag, and only the exact text "N" turns it into "SCHEDULED": a small n or a leading blank leaves
// the column empty.
INSTANTIATE_TEST_SUITE_P(Forms, MainStatusTable,
                         ::testing::Values(StatusCase{"N", "", "SCHEDULED"},
                                           StatusCase{"N", "Bid placed", "Bid placed"},
                                           StatusCase{"Y", "", ""}, StatusCase{"Y", "WON", "WON"},
                                           StatusCase{"n", "", ""}, StatusCase{" N", "", ""},
                                           StatusCase{"", "", ""}));

class MirrorStatusTable : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(MirrorStatusTable, Column8)
{
    MirrorEntry m;
    m.flag = GetParam().flag;
    m.status = GetParam().status;
    m.offset = "6";
    const ListingResult result = Parse(MainAnswer({MainRecord{}}), MirrorAnswer({m}));
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].statusMirror, GetParam().shown);
    EXPECT_EQ(result.rows[0].offset, "8/6");
    EXPECT_EQ(result.rows[0].mirrorOffset, 6);
}

// Here the flag comes first: "N" shows "SCHEDULED" even over a status, as the case "ignored"
// proves. With any other flag the status is shown as it is, empty or not.
INSTANTIATE_TEST_SUITE_P(
    Forms, MirrorStatusTable,
    ::testing::Values(StatusCase{"N", "", "SCHEDULED"}, StatusCase{"N", "ignored", "SCHEDULED"},
                      StatusCase{"Y", "", ""}, StatusCase{"Y", "ENDED - WON", "ENDED - WON"},
                      StatusCase{"n", "late", "late"}, StatusCase{"", "", ""}));

TEST(ParseListing, ItemMissingFromTheMirror)
{
    // The mirror answer holds a complete record, but of another item, so the lookup itself has to
    // come back empty.
    MirrorEntry other;
    other.id = "220000000002";
    const ListingResult result = Parse(MainAnswer({MainRecord{}}), MirrorAnswer({other}));
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].statusMirror, "N/A");
    EXPECT_EQ(result.rows[0].offset, "8");
    EXPECT_FALSE(result.rows[0].mirrorOffset.has_value());
}

TEST(ParseListing, MirrorMatchesTheWholeItemIdField)
{
    MainRecord target;
    target.id = "12345";
    // The title holds the ids of both records as part of its text. The title is not an id field,
    // so it must not matter.
    target.title = "Lot 912345 and 12345";
    MainRecord longer;
    longer.id = "912345";

    // Records where the id's digits occur inside another id and inside other fields: none of
    // them is the item's record.
    MirrorEntry containing;
    containing.id = "912345";
    containing.flag = "Y";
    containing.status = "WRONG 912345";
    containing.offset = "3";
    MirrorEntry prefixed;
    prefixed.id = "123456";
    prefixed.status = "WRONG 123456";
    prefixed.flag = "Y";
    MirrorEntry inFields;
    inFields.id = "777";
    // The trailing blank makes this field differ from the id 12345, since fields are compared
    // without trimming.
    inFields.f1 = "12345 ";
    inFields.f5 = "Lot 12345";
    inFields.f7 = "x12345x";

    const std::string mainAnswer = MainAnswer({target, longer});
    {
        const ListingResult result =
            Parse(mainAnswer, MirrorAnswer({containing, prefixed, inFields}));
        ASSERT_EQ(result.rows.size(), 2u);
        EXPECT_EQ(result.rows[0].statusMirror, "N/A");
        EXPECT_EQ(result.rows[0].offset, "8");
        // The record that must not serve 12345 is the right one for 912345, so it has to be found
        // and not merely skipped.
        EXPECT_EQ(result.rows[1].statusMirror, "WRONG 912345");
        EXPECT_EQ(result.rows[1].offset, "8/3");
    }

    MirrorEntry own;
    own.id = "12345";
    own.flag = "Y";
    own.status = "OWN";
    own.offset = "12";
    // A second record with the same id. The first one has to win, so the row shows "8/12" and not
    // "8/15".
    MirrorEntry duplicate = own;
    duplicate.status = "SECOND";
    duplicate.offset = "15";
    const ListingResult result =
        Parse(mainAnswer, MirrorAnswer({containing, prefixed, inFields, own, duplicate}));
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].statusMirror, "OWN");
    EXPECT_EQ(result.rows[0].offset, "8/12");
    EXPECT_EQ(result.rows[0].mirrorOffset, 12);
}

// ---- group rule -------------------------------------------------------------------------------

struct GroupCase {
    std::string field;
    std::string shown;
    std::int32_t number;
    // True where the group number is zero or negative. A positive number marks a grouped snipe,
    // whose mirror record is not looked up.
    bool mirrorConsulted;
};

class GroupTable : public ::testing::TestWithParam<GroupCase>
{
};

TEST_P(GroupTable, Column2AndMirror)
{
    MainRecord r;
    r.group = GetParam().field;
    // The mirror does hold a record with the item's id, so "N/A" in a grouped row comes from the
    // group rule and not from a missing record.
    const ListingResult result = Parse(MainAnswer({r}), MirrorAnswer({MirrorEntry{}}));
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_FALSE(result.truncated);
    const SnipeRow& row = result.rows[0];
    EXPECT_EQ(row.group, GetParam().shown);
    EXPECT_EQ(row.groupNumber, GetParam().number);
    if (GetParam().mirrorConsulted) {
        EXPECT_EQ(row.statusMirror, "SCHEDULED");
        EXPECT_EQ(row.offset, "8/6");
        EXPECT_EQ(row.mirrorOffset, 6);
    } else {
        EXPECT_EQ(row.statusMirror, "N/A");
        EXPECT_EQ(row.offset, "8");
        EXPECT_FALSE(row.mirrorOffset.has_value());
    }
}

// Only the exact text "0" reads "Not grouped"; "00" is shown as a group although its number is 0
// too. A pair is rebuilt from its numbers, so "007/01" becomes "Group 7 (left to win 1)", while a
// single number keeps its spelling: "007" becomes "Group 007" with the number 7.
INSTANTIATE_TEST_SUITE_P(Forms, GroupTable,
                         ::testing::Values(GroupCase{"0", "Not grouped", 0, true},
                                           GroupCase{"2/1", "Group 2 (left to win 1)", 2, false},
                                           GroupCase{"007/01", "Group 7 (left to win 1)", 7, false},
                                           GroupCase{"+2/-1", "Group 2 (left to win -1)", 2, false},
                                           GroupCase{"0/5", "Group 0 (left to win 5)", 0, true},
                                           GroupCase{"3", "Group 3", 3, false},
                                           GroupCase{"10", "Group 10", 10, false},
                                           GroupCase{"007", "Group 007", 7, false},
                                           GroupCase{"+1", "Group +1", 1, false},
                                           GroupCase{"-1", "Group -1", -1, true},
                                           GroupCase{"00", "Group 00", 0, true}));

class BadGroupTable : public ::testing::TestWithParam<std::string>
{
};

TEST_P(BadGroupTable, StopsTheParseAndKeepsEarlierRows)
{
    MainRecord good;
    good.id = "1";
    MainRecord bad;
    bad.id = "2";
    bad.group = GetParam();
    // Well-formed, yet it must not appear: the parse stops at the bad record and does not resume
    // behind it.
    MainRecord after;
    after.id = "3";
    const ListingResult result = Parse(MainAnswer({good, bad, after}), "");
    ASSERT_EQ(result.rows.size(), 1u) << GetParam();
    EXPECT_EQ(result.rows[0].itemId, "1");
    EXPECT_TRUE(result.truncated);
}

// Unlike the other number fields, a group is read strictly. It must be one whole number or two
// with a slash between them, each within 32 bits, so blanks, a missing side, a third part or
// 99999999999 all stop the parse.
INSTANTIATE_TEST_SUITE_P(Forms, BadGroupTable,
                         ::testing::Values("", "abc", "2/x", "/1", "2/", "/", " 3", "3 ", "1.5",
                                           "2/1/3", "99999999999", "2/99999999999", "-", "+"));

// ---- limits -----------------------------------------------------------------------------------

TEST(ParseListing, AtMost4095RowsAndTheRestCounted)
{
    // Five records more than the 4095 that are kept.
    std::vector<MainRecord> records(4100);
    std::vector<MirrorEntry> mirror(4100);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].id = "id" + std::to_string(i);
        mirror[i].id = records[i].id;
        // The offsets repeat from 0 to 15, so the last kept row, number 4094, has 4094 % 16 = 14
        // and shows "8/14".
        mirror[i].offset = std::to_string(i % 16);
    }
    ListingResult result = Parse(MainAnswer(records), MirrorAnswer(mirror));
    ASSERT_EQ(result.rows.size(), kMaxSnipeRows);
    EXPECT_EQ(result.recordsLeftOut, 5u);
    EXPECT_FALSE(result.truncated);
    EXPECT_EQ(result.rows.back().itemId, "id4094");
    EXPECT_EQ(result.rows.back().offset, "8/14");

    // Exactly at the limit nothing is left out. The mirror answer keeps its 4100 records, and the
    // surplus there does not count.
    records.resize(kMaxSnipeRows);
    result = Parse(MainAnswer(records), MirrorAnswer(mirror));
    EXPECT_EQ(result.rows.size(), kMaxSnipeRows);
    EXPECT_EQ(result.recordsLeftOut, 0u);

    // A malformed record beyond the limit still marks the answer as cut short.
    records.resize(4100);
    std::string main = MainAnswer(records);
    // The id is closed by a separator and the field after it is not, so a record has begun and is
    // incomplete. It sets truncated but does not raise the count of five left out.
    main += std::string(kSep) + "id" + kSep + "17000";
    result = Parse(main, "");
    EXPECT_EQ(result.rows.size(), kMaxSnipeRows);
    EXPECT_EQ(result.recordsLeftOut, 5u);
    EXPECT_TRUE(result.truncated);
}

TEST(ParseListing, LongFieldsAreCut)
{
    // One MiB, well beyond what a row keeps of a field.
    const std::string huge(1 << 20, 'T');
    const std::string hugeDigits(1 << 20, '7');
    MainRecord r;
    r.id = std::string(1 << 20, '4');
    r.title = huge;
    r.status = huge;
    r.highBid = huge;
    r.offset = hugeDigits;
    r.comment = huge;
    MirrorEntry m;
    // Ids longer than the cut still have to find each other, which the status taken from the
    // mirror shows below.
    m.id = r.id;
    m.flag = "Y";
    m.status = huge;
    m.offset = hugeDigits;
    const ListingResult result = Parse(MainAnswer({r}, true), MirrorAnswer({m}), true);
    ASSERT_EQ(result.rows.size(), 1u);
    const SnipeRow& row = result.rows[0];
    EXPECT_EQ(row.itemId, std::string(kMaxFieldBytes, '4'));
    EXPECT_EQ(row.title, huge.substr(0, kMaxFieldBytes));
    EXPECT_EQ(row.statusMain, huge.substr(0, kMaxFieldBytes));
    EXPECT_EQ(row.highBid, huge.substr(0, kMaxFieldBytes));
    EXPECT_EQ(row.comment, huge.substr(0, kMaxFieldBytes));
    EXPECT_EQ(row.statusMirror, huge.substr(0, kMaxFieldBytes));
    // Each side is cut by itself before the two are joined, so the slash and the mirror's part
    // remain.
    EXPECT_EQ(row.offset,
              std::string(kMaxFieldBytes, '7') + "/" + std::string(kMaxFieldBytes, '7'));
    // The digits do not fit into 32 bits, so the number stops at the largest value instead of
    // wrapping.
    EXPECT_EQ(row.mainOffset, INT32_MAX);
    EXPECT_EQ(row.mirrorOffset, INT32_MAX);

    // The whole id is compared: a mirror id that agrees only in its first kMaxFieldBytes bytes
    // is another item.
    m.id = std::string(kMaxFieldBytes, '4');
    EXPECT_EQ(Parse(MainAnswer({r}), MirrorAnswer({m})).rows.at(0).statusMirror, "N/A");

    // An offset too large is clamped, but a group too large is malformed. It stops the parse at
    // the first record, so no row is left.
    r.group = hugeDigits;
    const ListingResult bad = Parse(MainAnswer({r}), "");
    EXPECT_TRUE(bad.rows.empty());
    EXPECT_TRUE(bad.truncated);
}

// ---- answers cut short --------------------------------------------------------------------

TEST(ParseListing, RecordWithoutItsFieldSeparatorsIsTruncated)
{
    MainRecord first;
    first.id = "1";
    const std::string complete = MainAnswer({first});

    // The id is closed, so a second record has begun, but its next field has no separator after
    // it.
    ListingResult result = Parse(complete + kSep + "2" + kSep + "1700000000", "");
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_TRUE(result.truncated);

    // Field 0 without its separator ends the list normally.
    result = Parse(complete + kSep + "2", "");
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_FALSE(result.truncated);

    // Comments expected but the record ends after field 9.
    std::string noComment = MainAnswer({first}, false);
    // Without the line break the answer ends right after the offset's separator. All ten other
    // fields are complete, yet the record is dropped because its comment is missing.
    noComment.pop_back();
    result = Parse(noComment, "", true);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_TRUE(result.truncated);
}

TEST(ParseListing, EveryPrefixOfTheMainAnswerKeepsWholeRecordsOnly)
{
    std::vector<MainRecord> records(3);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].id = "90" + std::to_string(i);
        // One grouped record among ungrouped ones, so that the cuts meet both forms of the group
        // column.
        records[i].group = i == 1 ? "2/1" : "0";
    }
    std::vector<MirrorEntry> mirror(3);
    for (std::size_t i = 0; i < mirror.size(); ++i)
        mirror[i].id = records[i].id;
    const std::string main = MainAnswer(records, true);
    const std::string mirrorAnswer = MirrorAnswer(mirror);
    const ListingResult full = Parse(main, mirrorAnswer, true);
    ASSERT_EQ(full.rows.size(), 3u);

    std::size_t previous = 0;
    for (std::size_t length = 0; length <= main.size(); ++length) {
        const ListingResult result = Parse(main.substr(0, length), mirrorAnswer, true);
        ASSERT_LE(result.rows.size(), full.rows.size()) << length;
        // A longer prefix must not yield fewer rows than a shorter one.
        ASSERT_GE(result.rows.size(), previous) << length;
        previous = result.rows.size();
        for (std::size_t i = 0; i < result.rows.size(); ++i)
            EXPECT_TRUE(SameRow(result.rows[i], full.rows[i])) << length << " row " << i;
        // Checked in this direction only. A cut between two records or inside an id ends the list
        // normally, so fewer rows can come without the flag.
        if (result.truncated) {
            EXPECT_LT(result.rows.size(), full.rows.size()) << length;
        }
    }
    EXPECT_EQ(previous, 3u);
}

// The row as it reads when the mirror answer ends before the record's offset field.
SnipeRow WithoutMirrorOffset(SnipeRow row)
{
    // A row without a slash stays as it is, since find then returns npos and substr keeps the
    // whole text.
    row.offset = row.offset.substr(0, row.offset.find('/'));
    row.mirrorOffset.reset();
    return row;
}

TEST(ParseListing, EveryPrefixOfTheMirrorAnswerFindsRecordsOrNothing)
{
    std::vector<MainRecord> records(3);
    std::vector<MirrorEntry> mirror(3);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].id = "80" + std::to_string(i);
        mirror[i].id = records[i].id;
        // The offsets 10, 11 and 12 are all different, so finding one of them with its separator
        // in the prefix shows that this very record is complete.
        mirror[i].offset = std::to_string(10 + i);
    }
    const std::string main = MainAnswer(records);
    const std::string mirrorAnswer = MirrorAnswer(mirror);
    const ListingResult full = Parse(main, mirrorAnswer);
    const ListingResult none = Parse(main, "");
    for (std::size_t length = 0; length <= mirrorAnswer.size(); ++length) {
        const ListingResult result = Parse(main, mirrorAnswer.substr(0, length));
        // A cut in the mirror answer costs no main row and does not set truncated, which speaks of
        // the main answer only.
        ASSERT_EQ(result.rows.size(), 3u) << length;
        EXPECT_FALSE(result.truncated);
        for (std::size_t i = 0; i < 3; ++i) {
            // A cut before the record's offset keeps its status but never a partial offset.
            const bool offsetCut =
                mirrorAnswer.substr(0, length).rfind(mirror[i].offset + kSep) == std::string::npos;
            // Three readings are allowed: the full row, the row without any mirror record, and,
            // only while the offset is still cut off, the row with its mirror status alone.
            EXPECT_TRUE(SameRow(result.rows[i], full.rows[i]) ||
                        SameRow(result.rows[i], none.rows[i]) ||
                        (offsetCut && SameRow(result.rows[i], WithoutMirrorOffset(full.rows[i]))))
                << length << " row " << i;
        }
    }

    // Cut within the last record's status fields: that record is not taken, and the answer is
    // known to be cut short.
    const std::string lastStart = std::string(kSep) + "802" + kSep + "1700003725" + kSep;
    // Cuts after the separator behind the second field of the last record. Its flag and status are
    // missing, and without them a record is not taken.
    const std::size_t cutAt = mirrorAnswer.rfind(lastStart) + lastStart.size();
    // A view into mirrorAnswer, not a copy, so that string has to outlive the index built on it.
    const std::string_view cutAnswer = std::string_view(mirrorAnswer).substr(0, cutAt);
    const std::vector<std::string_view> ids = {"800", "801", "802"};
    const MirrorIndex cut(cutAnswer, ids);
    EXPECT_TRUE(cut.truncated());
    EXPECT_EQ(cut.size(), 2u);
    EXPECT_FALSE(cut.Find("802"));
    EXPECT_TRUE(Parse(main, cutAnswer).mirrorTruncated);
    EXPECT_EQ(Parse(main, cutAnswer).rows[2].statusMirror, "N/A");
}

TEST(MirrorIndex, FirstRecordOfAnIdWins)
{
    MirrorEntry a;
    a.id = "5";
    a.status = "first";
    MirrorEntry b = a;
    b.status = "second";
    MirrorEntry empty;
    empty.id = "";
    empty.status = "blank";
    const std::string answer = MirrorAnswer({a, b, empty});
    const std::vector<std::string_view> ids = {"5", "55", "", "OK MIRROR LISTED\n"};
    const MirrorIndex index(answer, ids);
    // The second record of id 5 and the one with the empty id are not counted.
    EXPECT_EQ(index.size(), 1u);
    EXPECT_FALSE(index.truncated());
    ASSERT_TRUE(index.Find("5"));
    EXPECT_EQ(index.Find("5")->status, "first");
    EXPECT_EQ(index.Find("5")->flag, "N");
    EXPECT_EQ(index.Find("5")->offset, "6");
    // An empty id is no item: it never takes the record that stands at some empty field.
    EXPECT_FALSE(index.Find(""));
    EXPECT_FALSE(index.Find("55"));
    // The marker line stands before the first separator, so it is no field and cannot match as an
    // id.
    EXPECT_FALSE(index.Find("OK MIRROR LISTED\n"));
    // Only the wanted ids are looked for.
    EXPECT_FALSE(index.Find("1700003725"));
}

// ---- mirror records of other lengths -------------------------------------------------------

struct RecordLayoutCase {
    std::size_t fields;   // fields per mirror record, the item id included
    std::string boundary; // the text between one record's last separator and the next one's first
};

class MirrorRecordLayoutTable : public ::testing::TestWithParam<RecordLayoutCase>
{
};

// Fields 0..8 as the service writes them today; further ones are extra, a shorter record ends
// before its offset.
std::string MirrorAnswerOfLayout(const std::vector<MirrorEntry>& records,
                                 const RecordLayoutCase& layout)
{
    std::string text = "OK MIRROR LISTED" + layout.boundary;
    for (const MirrorEntry& r : records) {
        std::vector<std::string> fields = {r.id, r.f1, r.f2, r.flag,  r.status,
                                           r.f5, r.f6, r.f7, r.offset};
        // Shortens the record to 8 fields, which drops the offset, or makes room for extra ones.
        fields.resize(layout.fields);
        // The extra fields alternate between digits and words: position 9 holds "19", position 10
        // "extra10" and position 11 "111". They must not be mistaken for the start of a record.
        for (std::size_t k = 9; k < layout.fields; ++k)
            fields[k] = k % 2 == 0 ? "extra" + std::to_string(k) : "1" + std::to_string(k);
        for (const std::string& field : fields)
            text += kSep + field;
        // With an empty boundary this separator touches the first one of the next record.
        text += kSep + layout.boundary;
    }
    return text;
}

TEST_P(MirrorRecordLayoutTable, EveryRecordKeepsItsStatusAndOffset)
{
    const RecordLayoutCase& layout = GetParam();
    std::vector<MainRecord> main(4);
    std::vector<MirrorEntry> mirror(3);
    const char* statuses[] = {"", "WON", "OUTBID"};
    for (std::size_t i = 0; i < 3; ++i) {
        main[i].id = "2546123450" + std::to_string(10 + i);
        // In the mirror in another order than in the main list.
        MirrorEntry& m = mirror[2 - i];
        m.id = main[i].id;
        m.flag = i == 0 ? "N" : "Y";
        m.status = statuses[i];
        m.offset = std::to_string(10 + i);
    }
    // Has no mirror record, so its row must show "N/A" whatever the layout.
    main[3].id = "254612345099";
    const ListingResult result = Parse(MainAnswer(main), MirrorAnswerOfLayout(mirror, layout));
    ASSERT_EQ(result.rows.size(), 4u);
    EXPECT_FALSE(result.truncated);
    // A record of 8 fields is short but still has its status, so it does not count as cut off.
    EXPECT_FALSE(result.mirrorTruncated);
    const char* shown[] = {"SCHEDULED", "WON", "OUTBID"};
    for (std::size_t i = 0; i < 3; ++i) {
        const SnipeRow& row = result.rows[i];
        EXPECT_EQ(row.statusMirror, shown[i]) << i;
        // Only from 9 fields on is there an offset at position 8. With 8 fields the column must
        // show the main offset alone and take nothing from the following record.
        if (layout.fields >= 9) {
            EXPECT_EQ(row.offset, "8/" + std::to_string(10 + i)) << i;
            EXPECT_EQ(row.mirrorOffset, 10 + static_cast<int>(i)) << i;
        } else {
            EXPECT_EQ(row.offset, "8") << i;
            EXPECT_FALSE(row.mirrorOffset.has_value()) << i;
        }
    }
    EXPECT_EQ(result.rows[3].statusMirror, "N/A");
    EXPECT_EQ(result.rows[3].offset, "8");
}

std::vector<RecordLayoutCase> RecordLayouts()
{
    std::vector<RecordLayoutCase> layouts;
    // Four lengths with six boundaries each give 24 layouts. None of the boundary texts contains a
    // separator, so they add no field.
    for (const std::size_t fields : {8, 9, 10, 12})
        for (const char* boundary : {"\n", "\r\n", "", " ", "<br>", "\nEND\n"})
            layouts.push_back({fields, boundary});
    return layouts;
}

INSTANTIATE_TEST_SUITE_P(FieldsAndBoundaries, MirrorRecordLayoutTable,
                         ::testing::ValuesIn(RecordLayouts()));

// ---- ids standing inside other records -----------------------------------------------------

struct IdInRecordCase {
    std::size_t fields;   // fields per mirror record, the item id included
    std::size_t position; // where the other record repeats the item's id
    bool otherFirst;      // the other record stands before the item's own record
    bool otherGrouped;    // the other record's item is grouped in the main list
    bool ownPresent;      // the item has a record of its own on the mirror
};

std::string Describe(const IdInRecordCase& c)
{
    // Goes into each failure text, because the case has no print operator and would otherwise show
    // as raw bytes.
    return std::to_string(c.fields) + " fields, id at " + std::to_string(c.position) +
           (c.otherFirst ? ", other first" : ", own first") +
           (c.otherGrouped ? ", other grouped" : "") + (c.ownPresent ? "" : ", no own record");
}

class IdInOtherRecordTable : public ::testing::TestWithParam<IdInRecordCase>
{
};

// Numeric titles, statuses and offsets can equal another listed item's id: the item takes its
// own record, never one read from inside another.
TEST_P(IdInOtherRecordTable, ItemTakesOnlyItsOwnRecord)
{
    const IdInRecordCase& c = GetParam();
    MainRecord item;
    item.id = "6";
    MainRecord other;
    other.id = "222";
    // In a group the other item is not looked up on the mirror. Its record still has to be
    // recognised as one, or an id inside it would be taken for a record of its own.
    other.group = c.otherGrouped ? "2" : "0";

    // Every field of the other record after its id repeats the item's id, so that what follows
    // the repeated one reads as a record (status "175.00", offset "0") if it is taken for one.
    MirrorEntry otherEntry;
    otherEntry.id = other.id;
    otherEntry.flag = "Y";
    otherEntry.status = "OTHER";
    otherEntry.offset = "9";
    // The index is the field's position in the record. Position 0 is the other record's own id,
    // which no case replaces, so it holds a null pointer that must not be used.
    std::string* fields[] = {nullptr,          &otherEntry.f1,     &otherEntry.f2,
                             &otherEntry.flag, &otherEntry.status, &otherEntry.f5,
                             &otherEntry.f6,   &otherEntry.f7,     &otherEntry.offset};
    *fields[c.position] = item.id;
    // A status stands four fields after its id, so an id repeated at position 2 would read its
    // status from position 6. From position 5 on that place lies outside the nine fields, and
    // nothing is written.
    const std::size_t wrongStatus = c.position + 4;
    if (wrongStatus <= 8)
        *fields[wrongStatus] = "175.00";

    MirrorEntry own;
    own.id = item.id;
    own.flag = "Y";
    own.status = "OWN";
    own.offset = "12";

    // Both orders are tried, since taking simply the first match would pass whenever the item's
    // own record stands first.
    std::vector<MirrorEntry> mirror;
    if (c.otherFirst)
        mirror.push_back(otherEntry);
    if (c.ownPresent)
        mirror.push_back(own);
    if (!c.otherFirst)
        mirror.push_back(otherEntry);

    const RecordLayoutCase layout{c.fields, "\n"};
    const ListingResult result =
        Parse(MainAnswer({other, item}), MirrorAnswerOfLayout(mirror, layout));
    ASSERT_EQ(result.rows.size(), 2u) << Describe(c);
    // The item is the second record of the main answer, so its row has index 1.
    const SnipeRow& row = result.rows[1];
    if (!c.ownPresent) {
        EXPECT_EQ(row.statusMirror, "N/A") << Describe(c);
        EXPECT_EQ(row.offset, "8") << Describe(c);
        EXPECT_FALSE(row.mirrorOffset.has_value()) << Describe(c);
    } else {
        EXPECT_EQ(row.statusMirror, "OWN") << Describe(c);
        // Records of 8 fields have lost their offset, so only the status can show that the right
        // record was taken.
        if (c.fields >= 9) {
            EXPECT_EQ(row.offset, "8/12") << Describe(c);
            EXPECT_EQ(row.mirrorOffset, 12) << Describe(c);
        } else {
            EXPECT_EQ(row.offset, "8") << Describe(c);
        }
    }
    // The other item keeps its own record too (or none, when grouped).
    const SnipeRow& otherRow = result.rows[0];
    if (c.otherGrouped) {
        EXPECT_EQ(otherRow.statusMirror, "N/A") << Describe(c);
    } else {
        // Compared with the entry, not with "OTHER": when the id is repeated at position 4, the
        // status itself has become "6".
        EXPECT_EQ(otherRow.statusMirror, otherEntry.status) << Describe(c);
    }
}

std::vector<IdInRecordCase> IdInRecordCases()
{
    std::vector<IdInRecordCase> cases;
    // Positions that the record does not have are left out: 7 remain for 8 fields and 8 for each
    // longer layout. These 31, with three yes-or-no choices each, make 248 cases.
    for (const std::size_t fields : {8, 9, 10, 12})
        for (std::size_t position = 1; position <= 8 && position < fields; ++position)
            for (const bool otherFirst : {true, false})
                for (const bool otherGrouped : {false, true})
                    for (const bool ownPresent : {true, false})
                        cases.push_back({fields, position, otherFirst, otherGrouped, ownPresent});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PositionsAndOrders, IdInOtherRecordTable,
                         ::testing::ValuesIn(IdInRecordCases()));

TEST(MirrorIndex, ExtraFieldPastTheOffsetCanStartARecord)
{
    // Fields past position 8 are no part of the record as read, so an id there starts one.
    const std::string answer = std::string("OK MIRROR LISTED\n") + kSep + "222" + kSep + "1" +
                               kSep + "2" + kSep + "Y" + kSep + "OTHER" + kSep + "a" + kSep + "b" +
                               kSep + "c" + kSep + "9" + kSep + "6" + kSep + "1" + kSep + "2" +
                               kSep + "Y" + kSep + "EXTRA" + kSep + "\n";
    const std::vector<std::string_view> ids = {"222", "6"};
    const MirrorIndex index(answer, ids);
    ASSERT_TRUE(index.Find("222"));
    EXPECT_EQ(index.Find("222")->status, "OTHER");
    ASSERT_TRUE(index.Find("6"));
    EXPECT_EQ(index.Find("6")->status, "EXTRA");
    // The second record ends after its status, five fields in. That is enough to be taken, but it
    // has no offset.
    EXPECT_FALSE(index.Find("6")->offset);
}

// ---- garbage ------------------------------------------------------------------------------

void ExpectSane(const ListingResult& result)
{
    // These bounds have to hold for any input at all. The function does not look at what the rows
    // say, since random text has no expected result.
    ASSERT_LE(result.rows.size(), kMaxSnipeRows);
    for (const SnipeRow& row : result.rows) {
        EXPECT_LE(row.itemId.size(), kMaxFieldBytes);
        EXPECT_LE(row.title.size(), kMaxFieldBytes);
        EXPECT_LE(row.highBid.size(), kMaxFieldBytes);
        EXPECT_LE(row.maxBid.size(), kMaxFieldBytes);
        EXPECT_LE(row.statusMain.size(), kMaxFieldBytes);
        EXPECT_LE(row.statusMirror.size(), kMaxFieldBytes);
        EXPECT_LE(row.comment.size(), kMaxFieldBytes);
        // Two cut fields with a slash between them are the longest that this column can get.
        EXPECT_LE(row.offset.size(), 2 * kMaxFieldBytes + 1);
        // A row exists only if its group field could be read, and each readable form gives some
        // text.
        EXPECT_FALSE(row.group.empty());
    }
}

TEST(ParseListing, RandomBytesNeverHarm)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        std::string main(random() % 4096, '\0');
        std::string mirror(random() % 4096, '\0');
        for (char& c : main)
            c = static_cast<char>(random());
        for (char& c : mirror)
            c = static_cast<char>(random());
        ExpectSane(Parse(main, mirror, round % 2 == 0));
        // The same texts with the roles exchanged and the comment setting reversed, so each pair
        // is parsed as both kinds of answer.
        ExpectSane(Parse(mirror, main, round % 2 == 1));
    }
}

TEST(ParseListing, RandomPiecesOfTheLayoutNeverHarm)
{
    // Answers stitched from the pieces a real answer is made of, so that parsing gets deep.
    const std::vector<std::string> pieces = {kSep,
                                             kSep,
                                             kSep,
                                             kSep,
                                             "|#!",
                                             "#|",
                                             "|",
                                             "N",
                                             "0",
                                             "2/1",
                                             "3",
                                             "-1",
                                             "/",
                                             "12345",
                                             "912345",
                                             "\n",
                                             "",
                                             "x",
                                             std::string(1, '\0'),
                                             "\xFF",
                                             "99999999999",
                                             " ",
                                             "OK MAIN LISTED"};
    // The separator makes up 4 of the 23 pieces, so that whole records come about by chance. Its
    // halves are among them too and form a full one when they meet in the right order. The zero
    // byte is built with a length, because a literal would end before it.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string main;
        std::string mirror;
        // Between 0 and 199 pieces, so empty answers occur as well. Both answers get the same
        // number of pieces, each drawn by itself.
        const std::size_t length = random() % 200;
        for (std::size_t i = 0; i < length; ++i) {
            main += pieces[random() % pieces.size()];
            mirror += pieces[random() % pieces.size()];
        }
        ExpectSane(Parse(main, mirror, round % 3 == 0));
    }
}

} // namespace
} // namespace tzm
