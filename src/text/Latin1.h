#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tzm
{

// Typed text to 8-bit text, one character to one byte; characters beyond U+00FF become "?".
std::string ToLatin1(const QString& text);
// 8-bit text to a QString, byte for byte (U+0000-U+00FF).
QString FromLatin1(std::string_view text);

} // namespace tzm
