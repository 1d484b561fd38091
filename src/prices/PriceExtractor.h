#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tzm
{

enum class PriceOutcome { PriceFound, LabelNotFound, PositionNotFound };

struct PriceResult {
    PriceOutcome outcome = PriceOutcome::LabelNotFound;
    std::string price; // digits, "." and "," only; may be empty (with PriceFound)
};

// All three read the page only up to its first zero byte and never past its end.

// True when the page says the item cannot be bought on the US site, or that the listing
// "has been removed" (with "This listing" anywhere too).
bool UsPageUnavailable(std::string_view page);

// Where the price label stands: the first of the labels, in their fixed order, that occurs
// anywhere in the page, at its first occurrence.
std::optional<std::size_t> FindPriceLabel(std::string_view page);

// The label position is the label's first character; gives a position in the page, or nothing.
std::optional<std::size_t> FindPricePosition(std::string_view page, std::size_t labelPosition);

// A position with no digit after it up to the page's end gives PriceFound with an empty price.
PriceResult ExtractPrice(std::string_view page);

} // namespace tzm
