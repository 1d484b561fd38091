#pragma once

#include <array>
#include <string_view>

namespace tzm
{

inline constexpr int kGridColumnsPlain = 9;
inline constexpr int kGridColumnsWithComments = 10;

inline constexpr std::array<std::string_view, 10> kGridHeaders = {
    "eBay Item ID", "Item Title",  "Group",         "High Bid",        "Max Bid",
    "Offset",       "Time To End", "Status (Main)", "Status (Mirror)", "Comment"};

// Column widths of the snipe grid for a grid of the given width. A column the rule does not
// set (column 9 without comments) is -1. Column 1 gets width - 712 and never less than 0.
std::array<int, 10> ColumnWidths(int gridWidth, bool commentsEnabled);

} // namespace tzm
