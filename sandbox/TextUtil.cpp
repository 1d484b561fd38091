/*
 * Converts and checks the small pieces of text that requests and answers are made of: character
 * sets, record fields, amounts, whole numbers, item ids and snipe groups. The parsers return an
 * empty optional for bad input and do not throw for it, so callers choose the fallback or the
 * error. IsGroupText is the strict check of a group, while GroupNumber and GroupWinsNeeded read
 * the same form and fall back to defaults.
 */
#include "TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <openssl/rand.h>

namespace tzm::sandbox
{

std::string Latin1ToUtf8(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size() + latin1.size() / 4);
    for (char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // A character from 0x80 up takes two bytes, the first with its top two bits and the
            // second with the other six: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The result has one byte per character. A valid character beyond 0xFF, such as the euro sign,
// becomes a single question mark.
std::string Utf8ToLatin1(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        }
        // A length of 0 means that the byte cannot start a character. The size check comes before
        // the loop, so a sequence cut off at the end of the text is not read past it.
        bool valid = length > 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            // Each following byte adds six bits: 0xC3 0xA9 starts with 3 and gives 0xE9.
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            out += '?';
            // Skips just the one bad byte, so that a valid character right after it is still read.
            ++i;
            continue;
        }
        out += code <= 0xFF ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
}

// Makes text fit for one field of a record by dropping line breaks and separators, including those
// that appear once something in between is gone.
std::string CleanField(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r' || c == '\n')
            continue;
        out += c;
        // Checking the end after each added character also finds a separator whose halves meet
        // when one between them has been cut out.
        if (out.size() >= kSeparator.size() &&
            std::string_view(out).substr(out.size() - kSeparator.size()) == kSeparator)
            out.resize(out.size() - kSeparator.size());
    }
    // "x|#!#" followed by the separator reads as "x" and a separator: the field would end early.
    while (!out.empty()) {
        // An earlier match can reach back at most one character less than the separator's length,
        // so this much of the end is enough to look at.
        const std::size_t keep = std::min(out.size(), kSeparator.size() - 1);
        const std::string tail = out.substr(out.size() - keep) + std::string(kSeparator);
        // The separator must first be found exactly where the field ends. If it is found earlier,
        // the last character goes and the check runs again.
        if (tail.find(kSeparator) == keep)
            break;
        out.pop_back();
    }
    return out;
}

std::string PlainAmount(double amount)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", amount);
    return buffer;
}

// Splits the text of PlainAmount at its point, so it relies on a numeric locale that writes one.
// With '.' and ',' the amount 1234567.5 becomes 1.234.567,50.
std::string GroupedAmount(double amount, char group, char decimal)
{
    const std::string plain = PlainAmount(amount);
    const auto dot = plain.find('.');
    const std::string whole = plain.substr(0, dot);
    const std::string cents = plain.substr(dot + 1);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A separator goes where a multiple of three digits is left, but not right after a minus
        // sign: -123456 gets one separator, not two.
        if (i > 0 && (whole.size() - i) % 3 == 0 && whole[i - 1] != '-')
            grouped += group;
        grouped += whole[i];
    }
    return grouped + decimal + cents;
}

// Takes digits with at most one point and two decimals, without sign, exponent or spaces. "5." and
// ".5" are accepted, a lone "." is not.
std::optional<double> ParseAmount(std::string_view text)
{
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    double value = 0;
    bool seenDot = false;
    int decimals = 0;
    bool seenDigit = false;
    for (char c : text) {
        if (c == '.') {
            if (seenDot)
                return std::nullopt;
            seenDot = true;
        } else if (c >= '0' && c <= '9') {
            seenDigit = true;
            if (seenDot) {
                if (++decimals > 2)
                    return std::nullopt;
                // Decimals are added as powers of ten, so the sum may be off in its last bits;
                // compare amounts in cents.
                value += (c - '0') * std::pow(10.0, -decimals);
            } else {
                value = value * 10 + (c - '0');
            }
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min, std::int64_t max)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Refuses a sign without digits. At most 15 digits fit well within 64 bits, so the value
    // cannot overflow before the range check.
    if (i == text.size() || text.size() - i > 15)
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

// Ids stay text, so leading zeros count: "01" and "1" are two different items.
bool IsItemId(std::string_view text)
{
    if (text.empty() || text.size() > 19)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Accepts "0", a number from 1 to 99, or such a number with the wins needed after a slash. "3" and
// "3/2" pass, "0/2" and "3/" do not.
bool IsGroupText(std::string_view text)
{
    if (text == "0")
        return true;
    const auto slash = text.find('/');
    const auto number = ParseInteger(text.substr(0, slash), 1, 99);
    // ParseInteger allows a sign and a group does not. A valid number also means that the text is
    // not empty, so text[0] can be read.
    if (!number || text[0] == '+' || text[0] == '-')
        return false;
    if (slash == std::string_view::npos)
        return true;
    const auto rest = text.substr(slash + 1);
    return !rest.empty() && rest[0] != '+' && rest[0] != '-' &&
           ParseInteger(rest, 1, 99).has_value();
}

// "3/2" gives 3. Text that cannot be read gives 0, which Outcomes treats as no group.
int GroupNumber(std::string_view group)
{
    const auto slash = group.find('/');
    return static_cast<int>(ParseInteger(group.substr(0, slash), 0, 99).value_or(0));
}

// "3/2" gives 2; a missing or unreadable count means that one win is enough.
int GroupWinsNeeded(std::string_view group)
{
    const auto slash = group.find('/');
    if (slash == std::string_view::npos)
        return 1;
    return static_cast<int>(ParseInteger(group.substr(slash + 1), 1, 99).value_or(1));
}

// Gives two characters per byte, the upper half first: 0xA5 becomes "a5".
std::string RandomHex(std::size_t bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
        // Only session cookies and serial numbers come from here; a weak fallback is acceptable.
        for (std::size_t i = 0; i < bytes; ++i)
            raw[i] = static_cast<char>(std::rand());
    }
    std::string out;
    for (char c : raw) {
        // Without the cast a negative char would give a negative index into kHex.
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

} // namespace tzm::sandbox
