/*
 * Checks how a settings answer is cut into five fields, how an offset text becomes a choice index,
 * which host names are accepted and what the settings request looks like. The answer, offset and
 * host rules are tables: a case struct feeds a TEST_P body that makes one call under test per row,
 * so a new rule is a new row. Tests that need an input of a certain size build it with
 * AnswerWithField or Labels. The tests share no mutable state and can run in any order.
 */
#include "service/SettingsAnswer.h"

#include <gtest/gtest.h>

#include <string>

namespace tzm
{
namespace
{

using namespace std::string_literals;

// One answer and what the parser must make of it. The answer is a std::string and not a char
// pointer, so that it can hold a zero byte.
struct SettingsCase {
    std::string answer;
    SettingsParseStatus status;
    UserSettings settings; // compared only for Ok
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter of a
// failed row. Only the first 60 bytes are shown; substr also accepts a shorter answer, an empty
// one included.
void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << '"' << c.answer.substr(0, 60) << '"';
}

class SettingsAnswerTable : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P(SettingsAnswerTable, JudgesAndCutsTheAnswer)
{
    const SettingsCase& c = GetParam();
    const SettingsParseResult result = ParseSettingsAnswer(c.answer);
    // ASSERT and not EXPECT: with a wrong status the settings mean nothing, so the row ends here.
    ASSERT_EQ(result.status, c.status);
    if (c.status != SettingsParseStatus::Ok)
        return;
    EXPECT_EQ(result.settings.auctionHost, c.settings.auctionHost);
    EXPECT_EQ(result.settings.defaultOffsetMain, c.settings.defaultOffsetMain);
    EXPECT_EQ(result.settings.defaultOffsetMirror, c.settings.defaultOffsetMirror);
    EXPECT_EQ(result.settings.commentsEnabled, c.settings.commentsEnabled);
    EXPECT_EQ(result.settings.mirrorEnabled, c.settings.mirrorEnabled);
}

constexpr auto kOk = SettingsParseStatus::Ok;
constexpr auto kMissing = SettingsParseStatus::MissingMarker;
constexpr auto kMalformed = SettingsParseStatus::Malformed;

// An answer is well formed when five fields, each closed by one space, can be read from byte
// offset 3. In "xxOK h 6 6 t 1 " these are "K", "h", "6", "6" and "t", so both flags are off and
// the "1" is left over. In "OK h 6 6 t 1" the fifth field has no closing space, so the answer is
// malformed although all values are there. The row with the zero byte needs the s suffix; a plain
// literal would end after "h".
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsAnswerTable,
    ::testing::Values(
        SettingsCase{"OK www.ebay.de 10 3 t 1 ", kOk, {"www.ebay.de", "10", "3", true, true}},
        SettingsCase{"OK www.ebay.com 7 6 f 0 ", kOk, {"www.ebay.com", "7", "6", false, false}},
        // only exactly "t" and exactly "1" switch a flag on
        SettingsCase{"OK h 6 6 T 1 ", kOk, {"h", "6", "6", false, true}},
        SettingsCase{"OK h 6 6 true 1 ", kOk, {"h", "6", "6", false, true}},
        SettingsCase{"OK h 6 6 t 11 ", kOk, {"h", "6", "6", true, false}},
        SettingsCase{"OK h 6 6 t true ", kOk, {"h", "6", "6", true, false}},
        SettingsCase{"OK h 6 6 t1 1 ", kOk, {"h", "6", "6", false, true}},
        // what follows the space after field 5 is ignored
        SettingsCase{"OK h 6 8 t 1 anything at all\n", kOk, {"h", "6", "8", true, true}},
        SettingsCase{"OK h 6 8 t 1  ", kOk, {"h", "6", "8", true, true}},
        // two spaces in a row make an empty field
        SettingsCase{"OK  6 6 t 1 ", kOk, {"", "6", "6", true, true}},
        SettingsCase{"OK h  6 t 1 ", kOk, {"h", "", "6", true, true}},
        SettingsCase{"OK h 6 6  1 ", kOk, {"h", "6", "6", false, true}},
        SettingsCase{"OK h 6 6 t  ", kOk, {"h", "6", "6", true, false}},
        SettingsCase{"OK      ", kOk, {"", "", "", false, false}},
        // only the space separates; other white space belongs to the field
        SettingsCase{"OK h\t6 6 8 t 1\n ", kOk, {"h\t6", "6", "8", true, false}},
        // the fields are read from the fourth byte wherever the marker stood
        SettingsCase{"xxOK h 6 6 t 1 ", kOk, {"K", "h", "6", false, false}},
        SettingsCase{"abcOK h 10 t 1 ", kOk, {"OK", "h", "10", true, true}},
        SettingsCase{"OK h\0 6 6 t 1 "s, kOk, {"h\0"s, "6", "6", true, true}},
        // no marker
        SettingsCase{"", kMissing, {}}, SettingsCase{"OK", kMissing, {}},
        SettingsCase{"ok h 6 6 t 1 ", kMissing, {}},
        SettingsCase{"ERROR: invalid username or password", kMissing, {}},
        SettingsCase{"OK\th 6 6 t 1 ", kMissing, {}},
        // a separator is missing
        SettingsCase{"OK ", kMalformed, {}}, SettingsCase{"OK h 6 6 t 1", kMalformed, {}},
        SettingsCase{"OK h 6 6 t", kMalformed, {}}, SettingsCase{"OK h 6 6 t 1\n", kMalformed, {}},
        SettingsCase{"xxOK h 6 6 t", kMalformed, {}}));

// Builds a well-formed answer in which one field is length times 'x'. The index must be 0 to 4, as
// a larger one would write past the array. AnswerWithField(1, 2) gives "OK h xx 6 t 1 ".
std::string AnswerWithField(int index, std::size_t length)
{
    std::string fields[5] = {"h", "6", "6", "t", "1"};
    fields[index] = std::string(length, 'x');
    std::string answer = "OK ";
    // The fifth field gets its space too; without it the answer would be malformed at any length.
    for (const auto& field : fields)
        answer += field + " ";
    return answer;
}

TEST(SettingsAnswer, EachFieldHoldsAtMost127Bytes)
{
    // Each field is tried at the limit and one byte above it while the other four stay short, so a
    // refusal can only come from the length of that field. A flag field full of 'x' is still Ok,
    // it just leaves the flag off. The failure message counts the fields from 1.
    for (int index = 0; index < 5; ++index) {
        const auto fits = ParseSettingsAnswer(AnswerWithField(index, kSettingsFieldLimit));
        EXPECT_EQ(fits.status, kOk) << "field " << index + 1;
        const auto over = ParseSettingsAnswer(AnswerWithField(index, kSettingsFieldLimit + 1));
        EXPECT_EQ(over.status, kMalformed) << "field " << index + 1;
    }
    // The loop above follows the constant wherever it goes. The literal 127 does not: with a
    // smaller limit this answer would be malformed and the host empty.
    EXPECT_EQ(ParseSettingsAnswer(AnswerWithField(0, 127)).settings.auctionHost,
              std::string(127, 'x'));
    // A field of 1048576 bytes that is both over the limit and never closed by a space.
    EXPECT_EQ(ParseSettingsAnswer("OK " + std::string(1 << 20, 'h')).status, kMalformed);
}

TEST(SettingsAnswer, MalformedAnswerCarriesNoSettings)
{
    // The "t" has no closing space. The host and both offsets were complete before it, so the
    // empty host shows that nothing of a half-read answer is handed out.
    const auto result = ParseSettingsAnswer("OK www.ebay.de 10 3 t");
    EXPECT_EQ(result.status, kMalformed);
    EXPECT_TRUE(result.settings.auctionHost.empty());
    EXPECT_FALSE(result.settings.commentsEnabled);
}

struct OffsetCase {
    std::string offset;
    int index;
};

class OffsetChoiceTable : public ::testing::TestWithParam<OffsetCase>
{
};

TEST_P(OffsetChoiceTable, SelectsByEqualityOrFallsBackToSix)
{
    EXPECT_EQ(OffsetChoiceIndex(GetParam().offset), GetParam().index);
}

// The choices 3, 6, 8, 10, 12 and 15 have the indexes 0 to 5; the other texts give 1, the index of
// "6". Texts are compared, not numbers: "03" gives 1 and not 0, "15s" gives 1 and not 5.
INSTANTIATE_TEST_SUITE_P(Cases, OffsetChoiceTable,
                         ::testing::Values(OffsetCase{"3", 0}, OffsetCase{"6", 1},
                                           OffsetCase{"8", 2}, OffsetCase{"10", 3},
                                           OffsetCase{"12", 4}, OffsetCase{"15", 5},
                                           OffsetCase{"7", 1}, OffsetCase{"", 1},
                                           OffsetCase{"03", 1}, OffsetCase{" 3", 1},
                                           OffsetCase{"3 ", 1}, OffsetCase{"15s", 1},
                                           OffsetCase{"N/A", 1}));

struct HostCase {
    std::string host;
    bool valid;
};

void PrintTo(const HostCase& c, std::ostream* os)
{
    *os << '"' << c.host.substr(0, 60) << '"';
}

class HostNameTable : public ::testing::TestWithParam<HostCase>
{
};

TEST_P(HostNameTable, AcceptsOnlyAPlainHostAndPort)
{
    EXPECT_EQ(IsValidHostName(GetParam().host), GetParam().valid);
}

// Joins count labels of length bytes with dots and puts none at the end: Labels(3, 63) has 3 * 63
// + 2 = 191 bytes.
std::string Labels(int count, std::size_t length)
{
    std::string host;
    for (int i = 0; i < count; ++i)
        host += (i ? "." : "") + std::string(length, 'a');
    return host;
}

// A label has 1 to 63 letters, digits or hyphens, with no hyphen at either end, and a port lies in
// 1 to 65535. The port does not count towards the 253 bytes of the host: the row with ":443" is
// 257 bytes long and accepted. "host\0.evil" needs the s suffix, because a plain literal would
// test "host", which is valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostNameTable,
    ::testing::Values(
        HostCase{"www.ebay.com", true}, HostCase{"cgi.ebay.com", true}, HostCase{"localhost", true},
        HostCase{"localhost:8080", true}, HostCase{"127.0.0.1:1", true}, HostCase{"a", true},
        HostCase{"A-9.b-c.DE", true}, HostCase{"xn--bcher-kva.example", true},
        HostCase{"host:65535", true}, HostCase{Labels(1, 63), true}, HostCase{Labels(1, 64), false},
        // 4 * 63 + 3 dots = 255; 3 * 63 + 1 * 61 + 3 dots = 253
        HostCase{Labels(3, 63) + "." + std::string(61, 'b'), true},
        HostCase{Labels(3, 63) + "." + std::string(62, 'b'), false},
        HostCase{Labels(3, 63) + "." + std::string(61, 'b') + ":443", true}, HostCase{"", false},
        HostCase{":80", false}, HostCase{"host:", false}, HostCase{"host:0", false},
        HostCase{"host:65536", false}, HostCase{"host:123456", false}, HostCase{"host:8a", false},
        HostCase{"host:-1", false}, HostCase{"host:80:90", false}, HostCase{"host: 80", false},
        HostCase{"a..b", false}, HostCase{".a", false}, HostCase{"a.", false},
        HostCase{"-a", false}, HostCase{"a-", false}, HostCase{"a.-b.c", false},
        HostCase{"a b", false}, HostCase{" a", false}, HostCase{"a\n", false},
        HostCase{"a/b", false}, HostCase{"evil.example/path", false},
        HostCase{"evil.example?x=1", false}, HostCase{"evil.example#frag", false},
        HostCase{"user@evil.example", false}, HostCase{"user:pw@evil.example", false},
        HostCase{"a_b", false}, HostCase{"a%2Fb", false}, HostCase{"a\\b", false},
        HostCase{"h\xf6st", false}, HostCase{"host\0.evil"s, false}, HostCase{"[::1]", false},
        HostCase{"[::1]:80", false}, HostCase{"host/x:80", false}));

TEST(SettingsAnswer, SettingsQueryCarriesNoApplicationKey)
{
    // Name and password go in percent-encoded and must come out unchanged; encoding them again
    // would turn "%40" into "%2540". As the whole string is compared, an additional parameter
    // fails the test too.
    EXPECT_EQ(SettingsQuery({"john%40mail.example", "p%2B"}),
              "username=john%40mail.example&password=p%2B&getsettings=1&notags=1");
}

} // namespace
} // namespace tzm
