#include "snipes/TimeLeft.h"

#include <cstring>
#include <limits>
#include <string_view>

namespace tzm
{
namespace
{

// A small text built on the stack: the time-left text is made for every row of every listing
// and on every countdown tick, so it avoids printf and growing a heap string.
class ShortText
{
public:
    void Append(std::string_view piece)
    {
        std::memcpy(m_text + m_size, piece.data(), piece.size());
        m_size += piece.size();
    }
    void AppendNumber(unsigned long long value)
    {
        char digits[20];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (count > 0)
            m_text[m_size++] = digits[--count];
    }
    std::string ToString() const { return std::string(m_text, m_size); }

private:
    // Four numbers of at most 20 digits and the unit texts.
    char m_text[4 * 20 + 32];
    std::size_t m_size = 0;
};

} // namespace

std::int64_t ServiceNow(std::int64_t localNow, std::int32_t clockSkew)
{
    std::int64_t now = 0;
    if (__builtin_sub_overflow(localNow, static_cast<std::int64_t>(clockSkew), &now))
        return clockSkew > 0 ? std::numeric_limits<std::int64_t>::min()
                             : std::numeric_limits<std::int64_t>::max();
    return now;
}

std::string FormatTimeLeft(std::int64_t endTime, std::int64_t serviceNow)
{
    if (endTime < serviceNow)
        return "ENDED";
    // The difference of two signed 64-bit values always fits an unsigned one.
    const auto left = static_cast<std::uint64_t>(endTime) - static_cast<std::uint64_t>(serviceNow);
    const unsigned long long days = left / 86400;
    const unsigned long long hours = left % 86400 / 3600;
    const unsigned long long minutes = left % 3600 / 60;
    const unsigned long long seconds = left % 60;

    ShortText text;
    if (days > 0) {
        text.AppendNumber(days);
        text.Append(" d, ");
    }
    if (days > 0 || hours > 0) {
        text.AppendNumber(hours);
        text.Append(" h, ");
    }
    if (days > 0 || hours > 0 || minutes > 0) {
        text.AppendNumber(minutes);
        text.Append(" m, ");
        text.AppendNumber(seconds);
        text.Append(" s");
    } else {
        text.AppendNumber(seconds);
        text.Append(" seconds");
    }
    return text.ToString();
}

} // namespace tzm
