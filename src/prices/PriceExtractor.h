#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tzm
{

enum class PriceOutcome { PriceFound, LabelNotFound, PositionNotFound };

// The longest price text ExtractPrice gives. Real prices stay far below it ("1,234,567.89" has 12
// characters); a page whose price runs on longer is cut here, so that no page can put megabytes
// into a grid cell or an answer.
inline constexpr std::size_t kMaxPriceTextLength = 32;

struct PriceResult {
    PriceOutcome outcome = PriceOutcome::LabelNotFound;
    std::string price; // digits, "." and "," only; may be empty (with PriceFound)
    bool cut = false;  // the page's price ran on beyond kMaxPriceTextLength and was cut there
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
// The price text is at most kMaxPriceTextLength characters (its first ones).
PriceResult ExtractPrice(std::string_view page);

} // namespace tzm
