/*
 * Checks how a comment is encoded for a query, which parts of it get lost and how the note about
 * the loss reads. EncodeComment is tested with fixed texts and then with every value of a first
 * byte. FindCommentChanges has to agree with it: Applied rebuilds the comment from the changes
 * alone, and the result must equal the encoded comment after FormDecode. A new encoding rule
 * therefore has to be matched in FindCommentChanges.
 */
#include "snipes/CommentEncoding.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/FormEncoding.h"

namespace tzm
{
namespace
{

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct CommentCase {
    std::string comment;
    std::string encoded;
};

class EncodeCommentTable : public ::testing::TestWithParam<CommentCase>
{
};

TEST_P(EncodeCommentTable, Encodes)
{
    EXPECT_EQ(EncodeComment(GetParam().comment), GetParam().encoded);
}

// Each space becomes "%20" and each plus "%2B", while a whole run of bytes that are not kept
// becomes one "%20". A further run with only spaces in between adds nothing: "a; ;b" gets one
// "%20" for the first semicolon and one for the space. The limit of 256 counts bytes of the
// comment and not of the result, so 300 spaces give 256 times "%20", which is 768 bytes.
INSTANTIATE_TEST_SUITE_P(
    Rules, EncodeCommentTable,
    ::testing::Values(CommentCase{"Great item; must win", "Great%20item%20%20must%20win"},
                      CommentCase{"a&&b", "a%20b"}, CommentCase{"#1 choice", "%201%20choice"},
                      CommentCase{"", ""}, CommentCase{"Az09()*+,-./!$", "Az09()*%2B,-./!$"},
                      CommentCase{"1+1=2 C++", "1%2B1%202%20C%2B%2B"}, CommentCase{"+", "%2B"},
                      CommentCase{"+&+", "%2B%20%2B"}, CommentCase{"  ", "%20%20"},
                      CommentCase{"a; ;b", "a%20%20b"},
                      CommentCase{"x\"'`|#%&:;<=>?@[\\]^_{}~y", "x%20y"},
                      CommentCase{"a\tb\nc", "a%20b%20c"},
                      CommentCase{std::string("a\0b", 3), "a%20b"},
                      CommentCase{"caf\xE9 ok", "caf%20%20ok"}, CommentCase{"\xE9\xE8x", "%20x"},
                      CommentCase{"x\xFF\x80y", "x%20y"}, CommentCase{"?a", "%20a"},
                      CommentCase{Repeat(" ", 256), Repeat("%20", 256)},
                      CommentCase{Repeat(" ", 300), Repeat("%20", 256)},
                      CommentCase{Repeat("a", 300), Repeat("a", 256)},
                      CommentCase{Repeat("a", 255) + " b", Repeat("a", 255) + "%20"},
                      CommentCase{Repeat("a", 256) + "&x", Repeat("a", 256)}));

TEST(EncodeComment, NoByteLeavesAQueryDelimiterOrPlainSpace)
{
    for (int first = 0; first < 256; ++first) {
        // What a byte becomes can depend on the one before it, so each first byte is followed by a
        // zero byte, a space, a delimiter, a kept letter and 0xFF. That makes 256 * 5 = 1280
        // comments.
        for (const int second : {0, int{' '}, int{'&'}, int{'a'}, 0xFF}) {
            const std::string comment{static_cast<char>(first), static_cast<char>(second)};
            const std::string encoded = EncodeComment(comment);
            EXPECT_EQ(encoded.find_first_of("&=?# "), std::string::npos) << first;
            // Every "%" starts an encoded space or plus; no plain "+" reads as a space.
            EXPECT_EQ(encoded.find('+'), std::string::npos) << first;
            // At the end of the string compare takes the bytes that are left, so a "%" cut short
            // there fails the check instead of reading too far.
            for (std::size_t at = encoded.find('%'); at != std::string::npos;
                 at = encoded.find('%', at + 1))
                EXPECT_TRUE(encoded.compare(at, 3, "%20") == 0 ||
                            encoded.compare(at, 3, "%2B") == 0)
                    << first;
        }
    }
}

} // namespace

// Found by argument-dependent lookup from the comparisons and the test output.
bool operator==(const CommentChange& a, const CommentChange& b)
{
    return a.begin == b.begin && a.end == b.end && a.kind == b.kind;
}

std::ostream& operator<<(std::ostream& os, const CommentChange& c)
{
    // The range is half-open: "[2,4)" covers bytes 2 and 3.
    return os << "[" << c.begin << "," << c.end << ") kind " << static_cast<int>(c.kind);
}

namespace
{

// ---- what the encoding changes ----------------------------------------------------------

using Kind = CommentChange::Kind;

struct ChangeCase {
    const char* name;
    std::string comment; // 8-bit
    // Byte ranges of the comment in ascending order, each with what becomes of it; empty when the
    // comment arrives unchanged.
    std::vector<CommentChange> changes;
};

// The comment as the service stores it, from the changes alone.
std::string Applied(std::string_view comment, const std::vector<CommentChange>& changes)
{
    std::string out;
    std::size_t at = 0;
    for (const CommentChange& c : changes) {
        // Copies the untouched bytes since the last change. The changes must be ascending and must
        // not overlap, or c.begin would lie before at. For "a ## ## b" the pieces are "a ", a
        // space for the first run, the " " between the runs, nothing for the dropped run, and "
        // b".
        out += comment.substr(at, c.begin - at);
        if (c.kind == Kind::BecomesSpace)
            out += ' ';
        at = c.end;
    }
    // After a cut that reaches the end, at equals the size, for which substr gives an empty string
    // and does not throw.
    out += comment.substr(at);
    return out;
}

class CommentChangesTable : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P(CommentChangesTable, NamesWhatTheEncodingChanges)
{
    const ChangeCase& c = GetParam();
    const std::vector<CommentChange> changes = FindCommentChanges(c.comment);
    EXPECT_EQ(changes, c.changes);
    // The changes say exactly what arrives: the encoded comment as the service decodes it.
    EXPECT_EQ(Applied(c.comment, changes), FormDecode(EncodeComment(c.comment)));
}

// The plus in "Plain" is no change, because it is decoded back to a plus. In "RunAfterOther" the
// kept b separates the runs, so each becomes a space of its own. "OtherAcrossTheCut" splits one
// run at the limit: byte 255 becomes a space, bytes 256 and 257 are cut.
INSTANTIATE_TEST_SUITE_P(
    Comments, CommentChangesTable,
    ::testing::Values(
        ChangeCase{"Plain", "Great item, must win (2x) $5 + 1/2!", {}}, ChangeCase{"Empty", "", {}},
        // "Gift for Anna \x96 check the box, \xFCmlaut ok" (an en dash and a u umlaut)
        ChangeCase{"DashAndUmlaut",
                   "Gift for Anna \x96 check the box, \xFCmlaut ok",
                   {{14, 15, Kind::BecomesSpace}, {31, 32, Kind::BecomesSpace}}},
        ChangeCase{
            "RunAfterOther", "a;b#&c", {{1, 2, Kind::BecomesSpace}, {3, 5, Kind::BecomesSpace}}},
        ChangeCase{
            "RunsAcrossSpaces", "a ## ## b", {{2, 4, Kind::BecomesSpace}, {5, 7, Kind::Dropped}}},
        ChangeCase{"StartsWithOther", "#1", {{0, 1, Kind::BecomesSpace}}},
        ChangeCase{"Controls", std::string("x\t\n\x1B\x9B", 5), {{1, 5, Kind::BecomesSpace}}},
        ChangeCase{"Cut", Repeat("a", 300), {{256, 300, Kind::Cut}}},
        ChangeCase{"OtherAcrossTheCut",
                   Repeat("a", 255) + "&&&",
                   {{255, 256, Kind::BecomesSpace}, {256, 258, Kind::Cut}}}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST(CommentChangesNote, NamesTheCharactersAndTheCut)
{
    EXPECT_EQ(CommentChangesNote({}, false), "");
    // The characters are passed as UTF-8, here an en dash and a u umlaut, although the changes
    // refer to 8-bit text.
    const std::string note = CommentChangesNote({"\xE2\x80\x93", "\xC3\xBC"}, false);
    EXPECT_EQ(note.rfind("Not kept in the comment: \"\xE2\x80\x93\" \"\xC3\xBC\"", 0), 0u) << note;
    EXPECT_NE(note.find(std::string(kCommentKeptText)), std::string::npos);
    // The two parts of the note are independent: without a cut the limit is not mentioned, and
    // with a cut alone no characters are listed.
    EXPECT_EQ(note.find("256"), std::string::npos);
    const std::string cut = CommentChangesNote({}, true);
    EXPECT_NE(cut.find("Only the first 256 characters are sent."), std::string::npos) << cut;
    EXPECT_EQ(cut.find("Not kept"), std::string::npos);
}

} // namespace
} // namespace tzm
