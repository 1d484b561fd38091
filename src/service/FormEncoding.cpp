/*
 * Converts text to and from URL form encoding one byte at a time, without regard to the character
 * set.
 */
#include "service/FormEncoding.h"

#include "text/HexDigit.h"

namespace tzm
{
namespace
{

bool IsUnreserved(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '.' || c == '_';
}

} // namespace

std::string FormEncode(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // Unsigned, so that byte 0xE9 gives the table indexes 14 and 9 ("%E9"); a negative char
        // would index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '+';
        } else if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string FormDecode(std::string_view encoded)
{
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < encoded.size() && HexDigitValue(encoded[i + 1]) >= 0 &&
                   HexDigitValue(encoded[i + 2]) >= 0) {
            // Reached only when both digits are inside the text: "%41" becomes "A", while a final
            // "%4" is copied.
            out += static_cast<char>(HexDigitValue(encoded[i + 1]) * 16 +
                                     HexDigitValue(encoded[i + 2]));
            // Skips both digits, so "%2541" becomes "%41" and is not decoded a second time.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace tzm
