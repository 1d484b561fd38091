/*
 * Covers the text layer of the service protocol, from the request to the answer. On the way out,
 * URLs and queries are compared whole, so the order of keys counts. On the way back, answers are
 * searched for markers, embedded in messages of bounded size, split into fields by FieldCursor at
 * each "|#!#|", and read as numbers. There are two number readers: ReadWholeNumber takes what it
 * can and saturates, while StrictToInt refuses anything but a complete number in range.
 */
#include "service/RequestFrame.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tzm
{
namespace
{

using namespace std::string_literals;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct UrlCase {
    std::string host;
    int port;
    std::string serviceUrl;
    std::string uploadUrl;
};

class UrlTable : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(UrlTable, PortAppearsOnlyWhenNot443)
{
    const UrlCase& c = GetParam();
    EXPECT_EQ(ServiceUrl(c.host, c.port, "a=1&b=2"), c.serviceUrl);
    EXPECT_EQ(UploadUrl(c.host, c.port), c.uploadUrl);
}

// The scheme stays https whatever the port is, so port 80 appears as ":80"; just 443 is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlTable,
    ::testing::Values(UrlCase{"tovak.example", 443, "https://tovak.example/tvm1.php?a=1&b=2",
                              "https://tovak.example/uploadforprocessing.php"},
                      UrlCase{"localhost", 8443, "https://localhost:8443/tvm1.php?a=1&b=2",
                              "https://localhost:8443/uploadforprocessing.php"},
                      UrlCase{"127.0.0.1", 80, "https://127.0.0.1:80/tvm1.php?a=1&b=2",
                              "https://127.0.0.1:80/uploadforprocessing.php"}));

TEST(RequestFrame, ClockQueryCarriesNoCredentials)
{
    EXPECT_EQ(ClockQuery(), "getcurrenttime=1&application=-tvm201&notags=1");
}

struct QueryCase {
    std::string ownKeys;
    bool withApplication;
    std::string trailingKeys;
    std::string query;
};

class AuthenticatedQueryTable : public ::testing::TestWithParam<QueryCase>
{
};

// The order is user name, password, the request's own keys, application, notags, then the trailing
// keys. The own and trailing keys bring their own leading "&", so an empty string adds nothing.
TEST_P(AuthenticatedQueryTable, KeysComeInTheFixedOrder)
{
    // Credentials are already encoded and must not be encoded again.
    const Credentials credentials{"john%40mail.example", "p%2Bss+word"};
    // Encoding the credentials a second time would turn "%2B" into "%252B", and the comparison
    // would fail.
    const QueryCase& c = GetParam();
    EXPECT_EQ(AuthenticatedQuery(credentials, c.ownKeys, c.withApplication, c.trailingKeys),
              c.query);
}

// Turning the application key off removes that key alone; notags=1 is still sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthenticatedQueryTable,
    ::testing::Values(
        QueryCase{"&listsnipesmain=1", true, "&includecomments=1",
                  "username=john%40mail.example&password=p%2Bss+word&listsnipesmain=1"
                  "&application=-tvm201&notags=1&includecomments=1"},
        QueryCase{"&ditemid=123", true, "",
                  "username=john%40mail.example&password=p%2Bss+word&ditemid=123"
                  "&application=-tvm201&notags=1"},
        QueryCase{"&getsettings=1", false, "",
                  "username=john%40mail.example&password=p%2Bss+word&getsettings=1&notags=1"},
        QueryCase{"", true, "",
                  "username=john%40mail.example&password=p%2Bss+word&application=-tvm201"
                  "&notags=1"}));

TEST(RequestFrame, DefaultQueryHasApplicationAndNothingTrailing)
{
    // Leaving out the last two arguments is the same as passing true and an empty string.
    EXPECT_EQ(AuthenticatedQuery({"u", "p"}, "&purgecompleted=1"),
              "username=u&password=p&purgecompleted=1&application=-tvm201&notags=1");
}

struct MarkerCase {
    std::string answer;
    std::string marker;
    bool found;
};

class MarkerTable : public ::testing::TestWithParam<MarkerCase>
{
};

TEST_P(MarkerTable, PlainCaseSensitiveSubstring)
{
    EXPECT_EQ(HasMarker(GetParam().answer, GetParam().marker), GetParam().found);
}

// A marker may sit anywhere, even inside a longer word: "UNDELETED" contains "DELETED". Spaces
// must match exactly, and NUL bytes in the answer don't end the search.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerTable,
    ::testing::Values(MarkerCase{"OK MAIN LISTED|#!#|1", "OK MAIN LISTED", true},
                      MarkerCase{"blah OK MAIN LISTED", "OK MAIN LISTED", true},
                      MarkerCase{"UNDELETED", "DELETED", true},
                      MarkerCase{"ok main listed", "OK MAIN LISTED", false},
                      MarkerCase{"OK MAIN LISTE", "OK MAIN LISTED", false},
                      MarkerCase{"", "ADDED", false}, MarkerCase{"\0ADDED\0"s, "ADDED", true},
                      MarkerCase{"STATUS  OK", "STATUS OK", false}));

// The bufferSize counts a terminating NUL, so the message may hold one byte less.
struct MessageCase {
    std::string format;
    std::string answer;
    std::size_t bufferSize;
    std::string message;
};

class AnswerMessageTable : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(AnswerMessageTable, EmbedsTheAnswerAndFitsTheBuffer)
{
    const MessageCase& c = GetParam();
    const std::string message = FormatAnswerMessage(c.format, c.answer, c.bufferSize);
    EXPECT_EQ(message, c.message);
    // Both values are unsigned, so subtracting one from a size of zero would wrap to a huge bound
    // and the check would prove nothing.
    EXPECT_LE(message.size(), c.bufferSize > 0 ? c.bufferSize - 1 : 0);
}

// Just the first "%s" is filled. With size 12 there is room for 11 bytes: "ab01234567cd" has 12,
// so 8 are kept and "..." fills the rest. When fewer than three bytes fit, the dots themselves are
// cut: size 3 gives "..", size 1 gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerMessageTable,
    ::testing::Values(
        MessageCase{"Could not delete item, API returned: %s", "", 1024,
                    "Could not delete item, API returned: "},
        MessageCase{"Could not add item, API returned: %s", "ERROR no such item", 1024,
                    "Could not add item, API returned: ERROR no such item"},
        // the answer is data, never a format
        MessageCase{"API returned: %s", "%s %d %n %%", 1024, "API returned: %s %d %n %%"},
        MessageCase{"a %s b %s c", "X", 1024, "a X b %s c"}, MessageCase{"%s", "X", 1024, "X"},
        MessageCase{"no slot", "X", 1024, "no slot"},
        // 11 bytes fit a 12-byte buffer exactly; one more is cut with "..."
        MessageCase{"ab%scd", "0123456", 12, "ab0123456cd"},
        MessageCase{"ab%scd", "01234567", 12, "ab012345..."},
        MessageCase{"ab%scd", "0123456789", 8, "ab01..."},
        MessageCase{"0123456789%s", "x", 8, "0123..."}, MessageCase{"ab%s", "xyz", 4, "..."},
        MessageCase{"ab%s", "xyz", 3, ".."}, MessageCase{"ab%s", "xyz", 1, ""},
        MessageCase{"ab%s", "xyz", 0, ""}, MessageCase{"", "", 1, ""}));

TEST(RequestFrame, HugeAnswerIsCutToTheDefaultBuffer)
{
    const std::string answer(1 << 20, 'x');
    const std::string message = FormatAnswerMessage("API returned: %s", answer);
    ASSERT_EQ(message.size(), kMessageBufferSize - 1);
    EXPECT_EQ(message.substr(0, 14), "API returned: ");
    // The one "x" before the dots shows that the answer fills the buffer right up to the ellipsis.
    EXPECT_EQ(message.substr(message.size() - 4), "x...");

    const std::string import = FormatAnswerMessage("%s", answer, kImportMessageBufferSize);
    EXPECT_EQ(import.size(), kImportMessageBufferSize - 1);
}

// Reads an answer the way the cursor is meant to be used: skip the status text up to the first
// separator, then take fields until none is left. Without a separator there are no fields.
std::vector<std::string> AllFields(std::string_view text)
{
    std::vector<std::string> fields;
    FieldCursor cursor(text);
    if (!cursor.SkipToNextSeparator())
        return fields;
    // The loop tests whether a field is present, not whether it has text, so an empty field
    // doesn't stop it. Each view is copied into a string of its own.
    while (auto field = cursor.Next())
        fields.emplace_back(*field);
    return fields;
}

struct FieldCase {
    std::string text;
    std::vector<std::string> fields;
};

class FieldTable : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(FieldTable, FieldsLieBetweenSeparators)
{
    EXPECT_EQ(AllFields(GetParam().text), GetParam().fields);
}

using Fields = std::vector<std::string>;

// A separator ends one field and starts the next, so two in a row enclose an empty field. In
// "|#!#|#!#|x|#!#|" the first separator uses up the second bar; the search goes on at "#!#|x" and
// finds the next complete separator after the "x".
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldTable,
    ::testing::Values(FieldCase{"", Fields{}}, FieldCase{"OK MAIN LISTED", Fields{}},
                      FieldCase{"|#!#|", Fields{}},
                      // text after the last separator is not a field: nothing ends it
                      FieldCase{"OK|#!#|1700000000|#!#|", Fields{"1700000000"}},
                      FieldCase{"OK|#!#|a|#!#|b", Fields{"a"}},
                      FieldCase{"OK|#!#|a|#!#||#!#| b |#!#|", Fields{"a", "", " b "}},
                      FieldCase{"|#!#|a|#!#|b|#!#|", Fields{"a", "b"}},
                      // a cut-off separator at the end is neither a separator nor read past
                      FieldCase{"X|#!#|a|#!#", Fields{}}, FieldCase{"X|#!#|a|#!#|b|#", Fields{"a"}},
                      // overlapping patterns: the first complete separator wins
                      FieldCase{"|#!#|#!#|x|#!#|", Fields{"#!#|x"}},
                      FieldCase{"X|#!#|a\0b|#!#|"s, Fields{"a\0b"s}}));

TEST(FieldCursor, PositionMovesPastEachSeparator)
{
    const std::string text = "OK|#!#|12|#!#|rest";
    FieldCursor cursor(text);
    EXPECT_EQ(cursor.Position(), 0u);
    ASSERT_TRUE(cursor.SkipToNextSeparator());
    // "OK" takes 2 bytes and the separator 5, hence 7. The field "12" and its separator add 7
    // more, hence 14.
    EXPECT_EQ(cursor.Position(), 7u);
    EXPECT_EQ(cursor.Next(), std::optional<std::string_view>("12"));
    EXPECT_EQ(cursor.Position(), 14u);
    // "rest" has no separator after it, so it isn't returned, and a failed search leaves the
    // position at 14.
    EXPECT_FALSE(cursor.Next());
    EXPECT_FALSE(cursor.SkipToNextSeparator());
    EXPECT_EQ(cursor.Position(), 14u);
}

TEST(FieldCursor, StartsAtAGivenPositionAndNeverBeyondTheText)
{
    const std::string text = "a|#!#|b|#!#|c|#!#|";
    // Position 6 is the "b", after one letter and a separator of five bytes. Next works from there
    // without a skip first.
    FieldCursor fromMiddle(text, 6);
    EXPECT_EQ(fromMiddle.Next(), std::optional<std::string_view>("b"));

    FieldCursor beyond(text, text.size() + 100);
    // A start past the end must be brought back into the text, or the searches that follow would
    // read outside it.
    EXPECT_LE(beyond.Position(), text.size());
    EXPECT_FALSE(beyond.Next());
    EXPECT_FALSE(beyond.SkipToNextSeparator());
}

TEST(FieldCursor, SeesOnlyItsOwnView)
{
    // The bytes after the view hold a separator that must not be found.
    const std::string backing = "X|#!#|a|#!#|";
    // The view is "X|#!#|a|#", which ends two bytes into the second separator. Finding the field
    // "a" would mean that the cursor had read past its view.
    FieldCursor cursor(std::string_view(backing).substr(0, 9));
    ASSERT_TRUE(cursor.SkipToNextSeparator());
    EXPECT_FALSE(cursor.Next());
}

struct NumberCase {
    std::string text;
    std::int32_t value;
};

class ReadWholeNumberTable : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(ReadWholeNumberTable, ReadsLikeStrtolAndSaturates)
{
    EXPECT_EQ(ReadWholeNumber(GetParam().text), GetParam().value);
}

// Leading white space and one sign are accepted, then digits up to the first other character; no
// digits gives 0, as does a space between sign and digit. Values out of range stop at the nearest
// limit: 2147483648 gives 2147483647. The rows of 10000 nines would overflow a wider integer too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWholeNumberTable,
    ::testing::Values(NumberCase{"123", 123}, NumberCase{"-45", -45}, NumberCase{"+7", 7},
                      NumberCase{"  -45x", -45}, NumberCase{"\t\n\v\f\r 12", 12},
                      NumberCase{"12 34", 12}, NumberCase{"1.5", 1}, NumberCase{"", 0},
                      NumberCase{"abc", 0}, NumberCase{"-", 0}, NumberCase{"+", 0},
                      NumberCase{" - 5", 0}, NumberCase{"--5", 0}, NumberCase{"x12", 0},
                      NumberCase{"00000000000000000000000012", 12}, NumberCase{"2147483647", kMax},
                      NumberCase{"2147483648", kMax}, NumberCase{"99999999999999999999", kMax},
                      NumberCase{"-2147483648", kMin}, NumberCase{"-2147483649", kMin},
                      NumberCase{"-99999999999999999999", kMin},
                      NumberCase{std::string(10000, '9'), kMax},
                      NumberCase{"-" + std::string(10000, '9'), kMin},
                      NumberCase{"1700000000|#!#|", 1700000000}));

// An empty optional means refused, which keeps a bad text apart from a real "0". ReadWholeNumber
// returns 0 for both.
struct StrictCase {
    std::string text;
    std::optional<std::int32_t> value;
};

class StrictToIntTable : public ::testing::TestWithParam<StrictCase>
{
};

TEST_P(StrictToIntTable, AcceptsOnlyASignedDecimalInRange)
{
    EXPECT_EQ(StrictToInt(GetParam().text), GetParam().value);
}

// White space, trailing characters and a second sign are refused, while leading zeros and a single
// sign are fine. "5" with a NUL is two bytes long, so the NUL counts as a trailing character.
// 2147483648 is rejected rather than lowered to the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictToIntTable,
    ::testing::Values(StrictCase{"0", 0}, StrictCase{"-0", 0}, StrictCase{"+5", 5},
                      StrictCase{"00012", 12}, StrictCase{"2147483647", kMax},
                      StrictCase{"-2147483648", kMin}, StrictCase{"2147483648", std::nullopt},
                      StrictCase{"-2147483649", std::nullopt}, StrictCase{"", std::nullopt},
                      StrictCase{"-", std::nullopt}, StrictCase{"+", std::nullopt},
                      StrictCase{" 5", std::nullopt}, StrictCase{"5 ", std::nullopt},
                      StrictCase{"5x", std::nullopt}, StrictCase{"1.0", std::nullopt},
                      StrictCase{"+-5", std::nullopt}, StrictCase{"5\0"s, std::nullopt},
                      StrictCase{std::string(10000, '9'), std::nullopt}));

} // namespace
} // namespace tzm
