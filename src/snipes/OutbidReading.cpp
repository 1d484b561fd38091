#include "snipes/OutbidReading.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace tzm
{
namespace
{

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsSeparator(char c)
{
    return c == '.' || c == ',';
}

bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Where the decimal mark of a run of digits and separators stands, or npos when every
// separator in it groups digits.
std::size_t DecimalMarkPosition(std::string_view run)
{
    std::size_t lastDot = std::string_view::npos;
    std::size_t lastComma = std::string_view::npos;
    std::size_t count = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (run[i] == '.')
            lastDot = i;
        else if (run[i] == ',')
            lastComma = i;
        else
            continue;
        ++count;
    }
    if (count == 0)
        return std::string_view::npos;
    if (lastDot != std::string_view::npos && lastComma != std::string_view::npos)
        return lastDot > lastComma ? lastDot : lastComma;
    // One kind only: repeated, it can only be grouping ("1,234,567").
    if (count > 1)
        return std::string_view::npos;
    const std::size_t mark = lastDot != std::string_view::npos ? lastDot : lastComma;
    // Nothing before it to group, as in ".5".
    if (mark == 0)
        return mark;
    // A lone separator groups only when exactly three digits follow it.
    return run.size() - mark - 1 == 3 ? std::string_view::npos : mark;
}

// Roughly the power of ten of a number in from_chars form ("digits[.digits][e[sign]digits]"),
// enough to tell a value too large for a double from one too small.
long long DecimalMagnitude(std::string_view plain)
{
    constexpr long long kCap = 100000000;
    long long digitsBeforeMark = 0;
    long long firstSignificant = -1; // index among the digits
    long long digitIndex = 0;
    bool afterMark = false;
    std::size_t i = 0;
    for (; i < plain.size() && plain[i] != 'e'; ++i) {
        if (plain[i] == '.') {
            afterMark = true;
            continue;
        }
        if (firstSignificant < 0 && plain[i] != '0')
            firstSignificant = digitIndex;
        if (!afterMark && digitsBeforeMark < kCap)
            ++digitsBeforeMark;
        if (digitIndex < kCap)
            ++digitIndex;
    }
    if (firstSignificant < 0)
        return -kCap;
    long long exponent = 0;
    if (i < plain.size()) {
        ++i;
        bool negative = false;
        if (i < plain.size() && (plain[i] == '+' || plain[i] == '-'))
            negative = plain[i++] == '-';
        for (; i < plain.size(); ++i)
            if (exponent < kCap)
                exponent = exponent * 10 + (plain[i] - '0');
        if (negative)
            exponent = -exponent;
    }
    return digitsBeforeMark - firstSignificant + exponent;
}

} // namespace

double ReadAmount(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // The run: digits, and separators that have a digit right after them.
    const std::size_t runStart = i;
    bool anyDigit = false;
    while (i < text.size()) {
        if (IsDigit(text[i])) {
            anyDigit = true;
            ++i;
        } else if (IsSeparator(text[i]) && i + 1 < text.size() && IsDigit(text[i + 1])) {
            ++i;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return 0.0;
    const std::string_view run = text.substr(runStart, i - runStart);

    // An exponent counts only when digits follow the "e" (and its sign).
    std::string_view exponent;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            exponent = text.substr(i + 1, j - i - 1);
        }
    }

    // Rewritten in the one form from_chars reads, whatever the locale.
    const std::size_t mark = DecimalMarkPosition(run);
    std::string plain;
    plain.reserve(run.size() + 2 + (exponent.empty() ? 0 : exponent.size() + 1));
    for (std::size_t k = 0; k < run.size(); ++k) {
        if (k == mark)
            plain += '.';
        else if (IsDigit(run[k]))
            plain += run[k];
    }
    if (!exponent.empty()) {
        plain += 'e';
        plain += exponent;
    }

    double value = 0.0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        value = DecimalMagnitude(plain) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

bool IsOutbid(std::string_view highBid, std::string_view maxBid)
{
    if (highBid.empty() || maxBid.empty())
        return false;
    return ReadAmount(highBid) > ReadAmount(maxBid);
}

} // namespace tzm
