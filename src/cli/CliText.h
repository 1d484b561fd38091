#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/VisibleText.h"

namespace tzm::cli
{

// UTF-8 bytes to 8-bit text, as the window converts typed text (a character beyond U+00FF
// becomes "?"); nothing when the bytes are not valid UTF-8.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

// 8-bit text to UTF-8, for standard output and standard error.
std::string Latin1ToUtf8(std::string_view latin1);

// 8-bit text from outside as the terminal may see it: control characters as visible escapes
// (VisibleText), then UTF-8. lineBreaks says whether LF and TAB stay (messages) or are escaped
// too (table cells, one-line values).
std::string ShownUtf8(std::string_view latin1, LineBreaks lineBreaks);

// JSON text (UTF-8) whose DEL and C1 characters (U+007F-U+009F), which JSON lets stand as they
// are, are written as "\u0080"-style escapes like the C0 ones, so that no output of the program
// hands a terminal a control character. They only occur inside strings.
std::string EscapeJsonControls(std::string_view json);

// UTF-8 text (arguments, file names) with its control characters (C0, DEL, C1) as escapes.
// Bytes that are not UTF-8 are escaped as well.
std::string VisibleUtf8(std::string_view utf8);

} // namespace tzm::cli
