#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "snipes/SnipeQueries.h"

namespace tzm
{

// The largest maximum bid taken, in cents (99,999,999.99).
inline constexpr long long kLargestMaxBidCents = 9'999'999'999LL;
inline constexpr int kLargestGroup = 10;

// A typed maximum bid as it is sent, or why it is refused. Digits with at most one decimal
// mark: a point, or a comma followed by one or two digits (read as a point), at most two
// decimals, more than 0 and at most 99,999,999.99; white space around it is dropped. "1,250" is
// refused as ambiguous; "12,50" becomes "12.50".
struct MaxBidReading {
    std::optional<std::string> sent; // with "." as the decimal mark
    long long cents = 0;             // the amount, when taken
    std::string problem;             // empty when taken
};
MaxBidReading ReadMaxBid(std::string_view typed);

// The add's values checked before anything is sent (window add, edit and tovak-cli add alike):
// the item id (a number, or an item link whose number is sent: ItemNumberFromText), the maximum
// bid as above, the group 0 to 10, and the offsets among the choices the user's settings allow
// (the six offsets with the mirror service, else "6" alone; the mirror offset only where it is
// sent as chosen: with the mirror service, ungrouped). Pure; any thread.
struct AddInputCheck {
    std::optional<AddInput> input; // the values to send when all are taken
    std::string field;             // the refused field by its label, e.g. "Max Bid"
    std::string message;           // "<field>: <why>", for a box or standard error
};
AddInputCheck CheckAddInput(const AddInput& typed, bool mirrorEnabled);

} // namespace tzm
