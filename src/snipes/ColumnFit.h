#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace tzm
{

// The grid width the designed column widths are made for (the grid of the designed window).
inline constexpr int kDesignedGridWidth = 918;
// Below the designed width the title column keeps at least this much; the grid then scrolls.
inline constexpr int kTitleFloor = 150;

// Texts a column usually shows, besides its header: the widths the columns grow to first when
// the window is wider than designed.
std::vector<std::string_view> UsualColumnTexts(int column);

// Widths of the grid's columns (-1 where a column is not there). At the designed grid width and
// below it the designed widths (ColumnWidths), with the title never under kTitleFloor. Wider,
// the extra width first brings the other columns up to what their usual texts need (`needed`),
// each in proportion to what it lacks; the rest goes to Title, or with comments two parts to
// Title and one to Comment. A width the user set (`userSet`, -1 where none) is kept, and the
// title and comment columns take up or give back the difference.
std::array<int, 10> FittedColumnWidths(int gridWidth, bool commentsEnabled,
                                       const std::array<int, 10>& needed,
                                       const std::array<int, 10>& userSet);

} // namespace tzm
