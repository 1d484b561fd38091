/*
 * Converts between QString and 8-bit text, one UTF-16 unit per byte.
 */
#include "text/Latin1.h"

namespace tzm
{

std::string ToLatin1(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        out += u <= 0xFF ? static_cast<char>(u) : '?';
    }
    return out;
}

QString FromLatin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace tzm
