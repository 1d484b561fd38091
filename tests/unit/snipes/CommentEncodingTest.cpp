#include "snipes/CommentEncoding.h"

#include <string>

#include <gtest/gtest.h>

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
        for (const int second : {0, int{' '}, int{'&'}, int{'a'}, 0xFF}) {
            const std::string comment{static_cast<char>(first), static_cast<char>(second)};
            const std::string encoded = EncodeComment(comment);
            EXPECT_EQ(encoded.find_first_of("&=?# "), std::string::npos) << first;
            // Every "%" starts an encoded space or plus; no plain "+" reads as a space.
            EXPECT_EQ(encoded.find('+'), std::string::npos) << first;
            for (std::size_t at = encoded.find('%'); at != std::string::npos;
                 at = encoded.find('%', at + 1))
                EXPECT_TRUE(encoded.compare(at, 3, "%20") == 0 ||
                            encoded.compare(at, 3, "%2B") == 0)
                    << first;
        }
    }
}

} // namespace
} // namespace tzm
