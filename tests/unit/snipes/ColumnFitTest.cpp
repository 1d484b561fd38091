#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "snipes/ColumnFit.h"
#include "snipes/ColumnLayout.h"

namespace
{

using Widths = std::array<int, 10>;

constexpr Widths kNoUser = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// What the usual texts need: more than designed in the id, group, bids, time and status
// columns, less in the offset column.
constexpr Widths kNeeded = {90, 0, 120, 60, 60, 40, 116, 160, 160, 0};

int Sum(const Widths& widths, bool comments)
{
    return std::accumulate(widths.begin(), widths.begin() + (comments ? 10 : 9), 0);
}

TEST(ColumnFitTest, AtAndBelowTheDesignedWidthTheDesignedWidthsHold)
{
    for (bool comments : {false, true}) {
        for (int grid : {918, 900, 870}) {
            const Widths designed = tzm::ColumnWidths(grid, comments);
            EXPECT_EQ(tzm::FittedColumnWidths(grid, comments, kNeeded, kNoUser), designed)
                << grid << " comments " << comments;
        }
    }
    // Where the designed rule would leave less, the title keeps its floor and the grid scrolls.
    const Widths narrow = tzm::FittedColumnWidths(500, false, kNeeded, kNoUser);
    EXPECT_EQ(narrow[1], tzm::kTitleFloor);
    EXPECT_EQ(narrow[7], 140);
}

TEST(ColumnFitTest, ExtraWidthBringsColumnsToTheirTextsInProportionThenGoesToTitle)
{
    // Half of what the columns lack (the offset column lacks nothing): each grows part way.
    const Widths designed = tzm::ColumnWidths(918, false);
    const int lacking = 10 + 40 + 10 + 10 + 6 + 20 + 20;
    const Widths some = tzm::FittedColumnWidths(918 + lacking / 2, false, kNeeded, kNoUser);
    for (int c : {0, 2, 3, 4, 6, 7, 8}) {
        EXPECT_GT(some[c], designed[c]) << c;
        EXPECT_LT(some[c], kNeeded[c]) << c;
    }
    EXPECT_EQ(some[5], 50);
    EXPECT_EQ(some[1], designed[1]);
    EXPECT_EQ(Sum(some, false), 918 + lacking / 2 - 12);

    const Widths wide = tzm::FittedColumnWidths(1400, false, kNeeded, kNoUser);
    for (int c : {0, 2, 3, 4, 6, 7, 8})
        EXPECT_EQ(wide[c], kNeeded[c]) << c;
    EXPECT_EQ(wide[1], 1400 - 12 - (Sum(wide, false) - wide[1]));
    EXPECT_EQ(Sum(wide, false), 1400 - 12);
}

TEST(ColumnFitTest, WithCommentsTitleAndCommentShareTheRestTwoToOne)
{
    const Widths designed = tzm::ColumnWidths(918, true);
    const Widths wide = tzm::FittedColumnWidths(1600, true, kNeeded, kNoUser);
    int grown = 0;
    for (int c : {0, 2, 3, 4, 5, 6, 7, 8}) {
        EXPECT_EQ(wide[c], std::max(designed[c], kNeeded[c])) << c;
        grown += wide[c] - designed[c];
    }
    const int rest = 1600 - 918 - grown;
    EXPECT_EQ(wide[1] - designed[1], rest * 2 / 3);
    EXPECT_EQ(wide[9] - designed[9], rest - rest * 2 / 3);
    EXPECT_EQ(Sum(wide, true), 1600 - 12);
}

TEST(ColumnFitTest, TheUsersWidthsStayAndTheFlexibleColumnsMakeUpTheDifference)
{
    Widths user = kNoUser;
    user[7] = 300;
    user[0] = 60;
    for (int grid : {918, 1200, 1600}) {
        const Widths fitted = tzm::FittedColumnWidths(grid, false, kNeeded, user);
        EXPECT_EQ(fitted[7], 300);
        EXPECT_EQ(fitted[0], 60);
        // At the designed width the title would have to give more than it has above its floor.
        if (grid == 918)
            EXPECT_EQ(fitted[1], tzm::kTitleFloor);
        else
            EXPECT_EQ(Sum(fitted, false), grid - 12) << grid;
    }
    // A title the user set stays too; then Comment alone takes up the difference.
    user[1] = 400;
    const Widths fitted = tzm::FittedColumnWidths(1600, true, kNeeded, user);
    EXPECT_EQ(fitted[1], 400);
    EXPECT_EQ(Sum(fitted, true), 1600 - 12);
    // Nothing to give when both flexible columns are the user's: the rest stays empty.
    user[9] = 50;
    const Widths fixed = tzm::FittedColumnWidths(1600, true, kNeeded, user);
    EXPECT_EQ(fixed[9], 50);
    EXPECT_LT(Sum(fixed, true), 1600 - 12);
    // Narrow: the title never goes below its floor, whatever the user widened.
    Widths wideStatus = kNoUser;
    wideStatus[8] = 600;
    EXPECT_EQ(tzm::FittedColumnWidths(918, false, kNeeded, wideStatus)[1], tzm::kTitleFloor);
}

TEST(ColumnFitTest, UsualTextsCoverTheLongStatusesAndGroups)
{
    auto has = [](int column, std::string_view text) {
        for (std::string_view usual : tzm::UsualColumnTexts(column)) {
            if (usual == text)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has(7, "CANCELLED - LISTING ENDED"));
    EXPECT_TRUE(has(8, "NOT NEEDED - WON ON MAIN"));
    EXPECT_TRUE(has(2, "Group 3 (left to win 1)"));
    EXPECT_TRUE(tzm::UsualColumnTexts(1).empty());
    EXPECT_TRUE(tzm::UsualColumnTexts(9).empty());
}

} // namespace
