/*
 * Holds the designed column widths, in which only the title grows with the grid.
 */
#include "snipes/ColumnLayout.h"

#include <algorithm>
#include <cstdint>

namespace tzm
{

std::array<int, GridColumn::Count> ColumnWidths(int gridWidth, bool commentsEnabled)
{
    // 64-bit so that a width near INT_MIN cannot overflow.
    const std::int64_t titleWidth = std::max<std::int64_t>(std::int64_t{gridWidth} - 712, 0);
    // The two status columns give up 50 each to make room for the comment's 100, so the total
    // stays the same.
    const int statusWidth = commentsEnabled ? 90 : 140;
    return {80,
            static_cast<int>(titleWidth),
            gridWidth < 300 ? 250 : 80,
            50,
            50,
            50,
            110,
            statusWidth,
            statusWidth,
            commentsEnabled ? 100 : -1};
}

} // namespace tzm
