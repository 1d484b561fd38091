#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tzm
{

// The most digits an item number has (the service takes 1 to 19).
inline constexpr std::size_t kLongestItemNumber = 19;

// The item number in a typed or pasted text (8-bit), or why there is none. Taken are a bare
// number and an http or https link as copied from any of the auction site's regional or mobile
// sites, whatever its host: "/itm/NUMBER", "/itm/TITLE-WORDS/NUMBER" (a trailing slash, any
// case of "itm") or a query parameter "item=NUMBER" (as in "?item=" and "ViewItem&item="), with
// any other query and fragment; path segments and query values are percent-decoded first.
// Nothing is fetched: a short link, whose path holds no number, is refused. White space around
// the text is dropped. Pure; any thread.
struct ItemNumberReading {
    std::optional<std::string> number; // 1 to kLongestItemNumber digits
    std::string problem;               // empty when taken
};
ItemNumberReading ItemNumberFromText(std::string_view text);

} // namespace tzm
