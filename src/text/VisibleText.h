#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tzm
{

// How a surface takes line breaks: a message box or standard error shows several lines; a
// status panel, a grid cell or a table cell holds one.
enum class LineBreaks {
    Keep,   // LF and TAB stay, CR LF becomes LF
    Escape, // every control byte is escaped, LF and TAB too
};

// A text from outside (a service answer, an item id, a title, a file name) as it may be shown:
// every control byte (0x00-0x1F, 0x7F and the C1 range 0x80-0x9F) becomes a visible escape
// "\xHH" (two lower-case hex digits), so no answer can clear a terminal, move its cursor, retitle
// it, or hide text from the user. Other bytes are kept, so an ordinary text is unchanged.
// Texts are 8-bit (Latin-1). The result is never longer than limit bytes: an escape is never
// split, and a cut text ends in "...".
inline constexpr std::size_t kNoVisibleLimit = std::string_view::npos;
std::string VisibleText(std::string_view text, LineBreaks lineBreaks = LineBreaks::Keep,
                        std::size_t limit = kNoVisibleLimit);

// Whether the byte is shown as an escape under the rule.
bool IsEscapedByte(unsigned char byte, LineBreaks lineBreaks);

} // namespace tzm
