/*
 * Checks that each position in the list of refresh intervals has its label and yields the right
 * choice, and that positions outside the list fall back to five seconds.
 */
#include "prices/RefreshInterval.h"

#include <gtest/gtest.h>

#include <climits>
#include <string_view>
#include <vector>

namespace tzm
{
namespace
{

TEST(RefreshChoiceForIndex, Table)
{
    struct Case {
        int index;
        std::string_view item;
        bool variable;
        std::uint32_t seconds;
    };
    const std::vector<Case> cases = {
        {0, "Variable (default)", true, 5}, {1, "Continuous refresh", false, 0},
        {2, "2 seconds", false, 2},         {3, "5 seconds", false, 5},
        {4, "15 seconds", false, 15},       {5, "30 seconds", false, 30},
        {6, "1 minute", false, 60},         {7, "5 minutes", false, 300},
        {8, "15 minutes", false, 900},      {9, "1 hour", false, 3600},
        {10, "1 day", false, 86400},
    };
    // This must end the test on a mismatch, because the loop uses the table's indexes on the list
    // and would read past the end of a shorter one.
    ASSERT_EQ(cases.size(), kRefreshIntervalItems.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(kRefreshIntervalItems[static_cast<std::size_t>(c.index)], c.item);
        const RefreshChoice choice = RefreshChoiceForIndex(c.index);
        EXPECT_EQ(choice.variableRefresh, c.variable);
        EXPECT_EQ(choice.intervalSeconds, c.seconds);
    }
}

TEST(RefreshChoiceForIndex, NothingSelected)
{
    // The values -1 and 11 lie just outside the valid 0 to 10. The fallback has the same 5 seconds
    // as index 0, but with variable refresh off.
    for (const int index : {-1, 11, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        const RefreshChoice choice = RefreshChoiceForIndex(index);
        EXPECT_FALSE(choice.variableRefresh);
        EXPECT_EQ(choice.intervalSeconds, 5u);
    }
}

} // namespace
} // namespace tzm
