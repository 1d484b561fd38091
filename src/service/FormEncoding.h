#pragma once

#include <string>
#include <string_view>

namespace tzm
{

// URL form encoding of 8-bit text: space -> "+", [-._0-9A-Za-z] unchanged, every other byte
// -> "%XX" with upper-case hex digits.
std::string FormEncode(std::string_view text);

// The reverse: "+" -> space, "%" + two hex digits (either case) -> that byte; anything else,
// including a "%" without two hex digits after it, is copied unchanged.
std::string FormDecode(std::string_view encoded);

} // namespace tzm
