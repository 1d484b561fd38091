#include "text/SecretMask.h"

#include <algorithm>
#include <cctype>

#include "text/HexDigit.h"

namespace tzm
{
namespace
{

constexpr std::string_view kPasswordKey = "password=";
constexpr std::size_t kNoMatch = std::string_view::npos;

bool StartsWithKey(std::string_view text, std::size_t at)
{
    if (text.size() - at < kPasswordKey.size())
        return false;
    for (std::size_t i = 0; i < kPasswordKey.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != kPasswordKey[i])
            return false;
    }
    return true;
}

// "%XX" at the position standing for the byte.
bool EscapedByteAt(std::string_view text, std::size_t at, char byte)
{
    if (at + 2 >= text.size() || text[at] != '%')
        return false;
    const int high = HexDigitValue(text[at + 1]);
    const int low = HexDigitValue(text[at + 2]);
    return high >= 0 && low >= 0 && static_cast<char>(high * 16 + low) == byte;
}

bool CanStartWith(std::string_view text, std::size_t at, char first)
{
    const char c = text[at];
    return c == first || c == '%' || (first == ' ' && c == '+');
}

// The end of the longest match of the secret at the position, each of its bytes standing as
// itself, as "%XX" or (a space) as "+"; kNoMatch if none. The reachable ends stay few: only a
// "%" in the secret can be read two ways.
std::size_t MatchEnd(std::string_view text, std::size_t at, std::string_view secret,
                     std::vector<std::size_t>& ends, std::vector<std::size_t>& next)
{
    if (secret.empty() || at >= text.size() || !CanStartWith(text, at, secret.front()))
        return kNoMatch;
    ends.assign(1, at);
    for (const char byte : secret) {
        next.clear();
        for (const std::size_t p : ends) {
            if (p < text.size() && (text[p] == byte || (byte == ' ' && text[p] == '+')))
                next.push_back(p + 1);
            if (EscapedByteAt(text, p, byte))
                next.push_back(p + 3);
        }
        if (next.empty())
            return kNoMatch;
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        ends.swap(next);
    }
    return ends.back();
}

bool EndsValue(char c)
{
    return c == '&' || c == '\n' || c == '\r';
}

} // namespace

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets)
{
    std::vector<std::size_t> ends;
    std::vector<std::size_t> next;
    // The longest match of any secret at the position, secrets of at least minimum bytes.
    const auto longestMatch = [&](std::size_t at, std::size_t minimum) {
        std::size_t best = kNoMatch;
        for (const std::string& secret : secrets) {
            if (secret.size() < minimum)
                continue;
            const std::size_t end = MatchEnd(text, at, secret, ends, next);
            if (end != kNoMatch && (best == kNoMatch || end > best))
                best = end;
        }
        return best;
    };

    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (StartsWithKey(text, i)) {
            out.append(text.substr(i, kPasswordKey.size()));
            i += kPasswordKey.size();
            const std::size_t known = longestMatch(i, 1);
            const auto blank = [&text](std::size_t at) {
                return std::isspace(static_cast<unsigned char>(text[at])) != 0;
            };
            // A key followed by white space has no value; a known password runs on past any "&"
            // of its own, and what follows it after a space is not part of it.
            const bool noValue = known == kNoMatch && i < text.size() && blank(i);
            const bool knownEnds =
                known != kNoMatch && (known == text.size() || text[known] == '&' || blank(known));
            std::size_t end = known != kNoMatch ? known : i;
            if (!noValue && !knownEnds) {
                while (end < text.size() && !EndsValue(text[end]))
                    ++end;
            }
            if (end > i)
                out += kMaskedSecret;
            i = end;
            continue;
        }
        const std::size_t found = longestMatch(i, kShortestMaskedSecret);
        if (found != kNoMatch) {
            out += kMaskedSecret;
            i = found;
            continue;
        }
        out += text[i++];
    }
    return out;
}

} // namespace tzm
