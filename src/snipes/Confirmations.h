#pragma once

#include <string>
#include <string_view>

#include "platform/MessageBox.h"
#include "text/VisibleText.h"

namespace tzm
{

// What the window says before it deletes or purges, and when there is nothing to act on.

inline constexpr std::string_view kNoSnipeToDeleteText =
    "Nothing was deleted: select the snipe to delete first.";
inline constexpr std::string_view kNoSnipeToEditText =
    "Nothing to edit: select the snipe to edit first.";

// Names the snipe by item id and title; 8-bit texts. Both come from the service: their control
// bytes show as the grid shows them.
inline Question DeleteQuestion(const std::string& itemId, const std::string& title)
{
    return {"Delete snipe",
            "Delete the snipe for item " + VisibleText(itemId, LineBreaks::Escape) + " \"" +
                VisibleText(title, LineBreaks::Escape) +
                "\"?\nIt is removed from your Tovak account on every server.",
            "Delete"};
}

inline Question PurgeQuestion()
{
    return {"Purge completed auctions",
            "Remove every snipe whose auction has ended from your Tovak account?\nSnipes of "
            "auctions that are still running stay.",
            "Purge"};
}

} // namespace tzm
