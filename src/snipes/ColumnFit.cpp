/*
 * Works out the pixel width of each grid column for a given grid width. It starts from the
 * designed widths, gives width beyond the designed grid to the fixed columns until their usual
 * texts fit, and hands the rest to Title and Comment. The user's own widths go in last and the
 * flexible columns absorb the difference, so a width the user set overrides both the rule and the
 * title's floor.
 */
#include "snipes/ColumnFit.h"

#include <algorithm>
#include <cstdint>

#include "snipes/ColumnLayout.h"

namespace tzm
{
namespace
{

constexpr int kTitleColumn = 1;
constexpr int kCommentColumn = 9;

// Gives `amount` to the flexible columns that are not the user's, two parts to the title for
// one to the comment; a negative amount takes width back, never below the floor.
void ShareAmongFlexible(std::array<int, 10>& widths, std::int64_t amount, bool comments,
                        const std::array<int, 10>& userSet)
{
    const bool titleFree = userSet[kTitleColumn] < 0;
    const bool commentFree = comments && userSet[kCommentColumn] < 0;
    std::int64_t toTitle = 0;
    std::int64_t toComment = 0;
    if (titleFree && commentFree) {
        // The comment gets the remainder rather than a rounded third, so no pixel is lost: 100
        // splits into 66 and 34, and -100 into -66 and -34.
        toTitle = amount * 2 / 3;
        toComment = amount - toTitle;
    } else if (titleFree) {
        toTitle = amount;
    } else if (commentFree) {
        toComment = amount;
    }
    // Each floor is applied on its own. A cut stopped by one floor is not passed on to the other
    // column, so the columns can add up to more than the grid.
    if (titleFree)
        widths[kTitleColumn] =
            static_cast<int>(std::max<std::int64_t>(widths[kTitleColumn] + toTitle, kTitleFloor));
    if (commentFree)
        widths[kCommentColumn] = static_cast<int>(
            std::max<std::int64_t>(widths[kCommentColumn] + toComment, kTitleFloor / 2));
}

} // namespace

std::vector<std::string_view> UsualColumnTexts(int column)
{
    switch (column) {
    case 0:
        return {"123456789012"};
    case 2:
        return {"Not grouped", "Group 3 (left to win 1)", "Group 10 (left to win 9)"};
    case 3:
    case 4:
        return {"12,345.67"};
    case 5:
        return {"15"};
    case 6:
        return {"ENDED", "10 d, 23 h, 59 m, 59 s"};
    case 7:
    case 8:
        return {"SCHEDULED",
                "OUTBID",
                "NOT BID - GROUP WON",
                "NOT NEEDED - WON ON MAIN",
                "CANCELLED - LISTING ENDED",
                "CANCELLED - LISTING REMOVED"};
    // Title and Comment land here: they take what is left over instead of growing to fit a text.
    default:
        return {};
    }
}

std::array<int, 10> FittedColumnWidths(int gridWidth, bool commentsEnabled,
                                       const std::array<int, 10>& needed,
                                       const std::array<int, 10>& userSet)
{
    std::array<int, 10> widths =
        ColumnWidths(std::min(gridWidth, kDesignedGridWidth), commentsEnabled);
    const int columns = commentsEnabled ? kGridColumnsWithComments : kGridColumnsPlain;
    auto flexible = [commentsEnabled](int c) {
        return c == kTitleColumn || (commentsEnabled && c == kCommentColumn);
    };

    if (gridWidth > kDesignedGridWidth) {
        const std::int64_t extra = std::int64_t{gridWidth} - kDesignedGridWidth;
        std::array<std::int64_t, 10> lack{};
        std::int64_t lacking = 0;
        for (int c = 0; c < columns; ++c) {
            // Flexible columns and those the user set keep a lack of 0 and so get no share.
            if (!flexible(c) && userSet[c] < 0)
                lack[c] = std::max(0, needed[c] - widths[c]);
            lacking += lack[c];
        }
        const std::int64_t grow = std::min(extra, lacking);
        std::int64_t given = 0;
        for (int c = 0; c < columns && lacking > 0; ++c) {
            // With 100 to give, lacks of 30 and 120 become shares of 20 and 80. Shares round down,
            // and the loop condition keeps a total lack of 0 from being divided by.
            const std::int64_t share = lack[c] * grow / lacking;
            widths[c] += static_cast<int>(share);
            given += share;
        }
        // Rounding leftovers go one pixel each to the columns that still lack.
        for (int c = 0; c < columns && given < grow; ++c) {
            if (lack[c] > 0 && widths[c] < needed[c]) {
                ++widths[c];
                ++given;
            }
        }
        ShareAmongFlexible(widths, extra - grow, commentsEnabled, userSet);
    } else {
        widths[kTitleColumn] = std::max(widths[kTitleColumn], kTitleFloor);
    }

    // The user's widths replace the rule's; the flexible columns make up the difference.
    std::int64_t difference = 0;
    for (int c = 0; c < columns; ++c) {
        if (userSet[c] >= 0) {
            // Positive when the user made the column narrower: 80 cut to 50 frees 30, of which
            // Title gets 20 and Comment 10.
            difference += std::int64_t{widths[c]} - userSet[c];
            widths[c] = userSet[c];
        }
    }
    if (difference != 0)
        ShareAmongFlexible(widths, difference, commentsEnabled, userSet);
    return widths;
}

} // namespace tzm
