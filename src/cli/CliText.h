#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tzm::cli
{

// UTF-8 bytes to 8-bit text, as the window converts typed text (a character beyond U+00FF
// becomes "?"); nothing when the bytes are not valid UTF-8.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

// 8-bit text to UTF-8, for standard output and standard error.
std::string Latin1ToUtf8(std::string_view latin1);

} // namespace tzm::cli
