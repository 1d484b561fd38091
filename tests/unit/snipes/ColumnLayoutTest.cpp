/*
 * Checks the rule that spreads a grid's width over the columns, first with exact widths for single
 * cases and then by the sum of the columns, and pins the column counts and some of the header
 * texts.
 */
#include "snipes/ColumnLayout.h"

#include <array>
#include <climits>
#include <numeric>

#include <gtest/gtest.h>

namespace tzm
{
namespace
{

using Widths = std::array<int, 10>;

struct LayoutCase {
    int gridWidth;
    bool comments;
    Widths widths;
};

class ColumnWidthsTable : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(ColumnWidthsTable, FollowsTheLayoutRule)
{
    EXPECT_EQ(ColumnWidths(GetParam().gridWidth, GetParam().comments), GetParam().widths);
}

// The fixed columns add up to 700 with and without comments, because columns 7 and 8 give 50 each
// to the comment column. Column 1 gets the grid width less 712 but not less than 0: 1000 gives
// 288, 711 gives 0. Below a grid width of 300 column 2 has 250 instead of 80. With INT_MIN a plain
// subtraction would overflow.
INSTANTIATE_TEST_SUITE_P(
    Widths, ColumnWidthsTable,
    ::testing::Values(LayoutCase{1000, false, {80, 288, 80, 50, 50, 50, 110, 140, 140, -1}},
                      LayoutCase{1000, true, {80, 288, 80, 50, 50, 50, 110, 90, 90, 100}},
                      LayoutCase{918, false, {80, 206, 80, 50, 50, 50, 110, 140, 140, -1}},
                      LayoutCase{712, false, {80, 0, 80, 50, 50, 50, 110, 140, 140, -1}},
                      LayoutCase{711, true, {80, 0, 80, 50, 50, 50, 110, 90, 90, 100}},
                      LayoutCase{300, false, {80, 0, 80, 50, 50, 50, 110, 140, 140, -1}},
                      LayoutCase{299, false, {80, 0, 250, 50, 50, 50, 110, 140, 140, -1}},
                      LayoutCase{0, true, {80, 0, 250, 50, 50, 50, 110, 90, 90, 100}},
                      LayoutCase{-50, false, {80, 0, 250, 50, 50, 50, 110, 140, 140, -1}},
                      LayoutCase{INT_MIN, false, {80, 0, 250, 50, 50, 50, 110, 140, 140, -1}},
                      LayoutCase{
                          INT_MAX, true, {80, INT_MAX - 712, 80, 50, 50, 50, 110, 90, 90, 100}}));

TEST(ColumnWidths, TitleTakesTheWidthLessTwelveBeyondTheFixedColumns)
{
    for (const bool comments : {false, true}) {
        // 712 is the smallest width for which the sum holds. At 711 the columns still take 700,
        // one more than 699.
        for (const int width : {712, 800, 918, 1914}) {
            const Widths w = ColumnWidths(width, comments);
            // Column 9 is -1 without comments; adding it would make the sum one too small.
            const int sum = std::accumulate(w.begin(), w.end(), 0, [](int total, int column) {
                return column < 0 ? total : total + column;
            });
            EXPECT_EQ(sum, width - 12) << width << (comments ? " with comments" : "");
        }
    }
}

TEST(ColumnWidths, HeadersAndColumnCounts)
{
    EXPECT_EQ(kGridColumnsPlain, 9);
    EXPECT_EQ(kGridColumnsWithComments, 10);
    EXPECT_EQ(kGridHeaders[0], "eBay Item ID");
    EXPECT_EQ(kGridHeaders[6], "Time To End");
    EXPECT_EQ(kGridHeaders[8], "Status (Mirror)");
    EXPECT_EQ(kGridHeaders[9], "Comment");
}

} // namespace
} // namespace tzm
