#pragma once

#include <optional>
#include <string_view>

namespace tzm
{

// Reads a leading decimal amount that may carry digit grouping: "1,250.00" is 1250 and
// "1.234,56" is 1234.56. When both "." and "," occur the last one is the decimal mark; a lone
// separator followed by exactly three digits groups. Leading white space and a sign are allowed.
// Text that does not start with a number gives 0; reading stops at the first other character.
double ReadAmount(std::string_view text);

// A row is outbid when both texts are non-empty and the high bid reads above the maximum bid.
bool IsOutbid(std::string_view highBid, std::string_view maxBid);

} // namespace tzm
