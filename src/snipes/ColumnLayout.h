#pragma once

#include <array>
#include <string_view>

namespace tzm
{

// The snipe grid's columns, by index; kGridHeaders names them. The comment column is there only
// while comments are enabled.
struct GridColumn {
    enum : int {
        ItemId,
        Title,
        Group,
        HighBid,
        MaxBid,
        Offset, // main offset, or main + "/" + mirror when the listing read a mirror record
        TimeToEnd,
        StatusMain,
        StatusMirror,
        Comment,
        Count
    };
};

inline constexpr int kGridColumnsPlain = GridColumn::Comment;
inline constexpr int kGridColumnsWithComments = GridColumn::Count;

inline constexpr std::array<std::string_view, GridColumn::Count> kGridHeaders = {
    "eBay Item ID", "Item Title",  "Group",         "High Bid",        "Max Bid",
    "Offset",       "Time To End", "Status (Main)", "Status (Mirror)", "Comment"};

// Column widths of the snipe grid for a grid of the given width. A column the rule does not
// set (the comment column without comments) is -1. The title gets width - 712, never below 0.
std::array<int, GridColumn::Count> ColumnWidths(int gridWidth, bool commentsEnabled);

} // namespace tzm
