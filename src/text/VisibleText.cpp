/*
 * Builds the displayable form of a text in one pass: a predicate picks the bytes to escape, and
 * the loop appends either the byte itself or a four-character escape. With a limit, it also
 * remembers the last whole unit after which the cut mark still fits, and falls back to it once the
 * output grows too long.
 */
#include "text/VisibleText.h"

namespace tzm
{
namespace
{

constexpr std::string_view kCutMark = "...";

void AppendEscape(std::string& out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    // The unsigned type keeps both indexes within 0-15: byte 0x9B gives "\x9b".
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

} // namespace

bool IsEscapedByte(unsigned char byte, LineBreaks lineBreaks)
{
    if (lineBreaks == LineBreaks::Keep && (byte == '\n' || byte == '\t'))
        return false;
    return byte < 0x20 || (byte >= 0x7F && byte <= 0x9F);
}

std::string VisibleText(std::string_view text, LineBreaks lineBreaks, std::size_t limit)
{
    std::string out;
    out.reserve(text.size() < 4096 ? text.size() : 4096);
    // Where the text may be cut so that the cut mark still fits within the limit.
    std::size_t lastFit = 0;
    const bool bounded = limit != kNoVisibleLimit;
    // Limit 10 leaves room for 7 characters before the mark; a limit under 3 leaves none.
    const std::size_t room = bounded && limit >= kCutMark.size() ? limit - kCutMark.size() : 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (lineBreaks == LineBreaks::Keep && byte == '\r' && i + 1 < text.size() &&
            text[i + 1] == '\n')
            continue; // the LF that follows is the line end
        if (IsEscapedByte(byte, lineBreaks))
            AppendEscape(out, byte);
        else
            out += static_cast<char>(byte);
        if (bounded) {
            if (out.size() > limit) {
                out.resize(lastFit);
                // With limit 2, lastFit is 0 and the mark itself is shortened to "..".
                out += kCutMark.substr(0, limit - lastFit);
                return out;
            }
            if (out.size() <= room)
                lastFit = out.size();
        }
    }
    return out;
}

} // namespace tzm
