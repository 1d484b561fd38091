/*
 * Builds the URLs and queries that go to the service and takes text answers apart. The builders
 * paste their parts in a fixed order and encode nothing, so values must arrive encoded. For
 * answers there are a substring test, a cursor that cuts out fields between separators, and two
 * readers for 32-bit numbers, one lenient and one strict. Apart from a cursor's position, no state
 * is kept between calls.
 */
#include "service/RequestFrame.h"

#include <limits>

namespace tzm
{
namespace
{

constexpr int kDefaultHttpsPort = 443;

std::string BaseUrl(std::string_view host, int port)
{
    std::string url = "https://";
    url += host;
    if (port != kDefaultHttpsPort) {
        url += ':';
        url += std::to_string(port);
    }
    return url;
}

// The range from '\t' to '\r' takes in line feed, vertical tab and form feed. Unlike isspace(),
// the test ignores the locale and accepts negative char values.
bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string ServiceUrl(std::string_view host, int port, std::string_view query)
{
    std::string url = BaseUrl(host, port);
    url += "/tvm1.php?";
    url += query;
    return url;
}

std::string UploadUrl(std::string_view host, int port)
{
    return BaseUrl(host, port) + "/uploadforprocessing.php";
}

std::string ClockQuery()
{
    std::string query = "getcurrenttime=1";
    query += kApplicationKey;
    query += kNoTagsKey;
    return query;
}

std::string AuthenticatedQuery(const Credentials& credentials, std::string_view ownKeys,
                               bool withApplication, std::string_view trailingKeys)
{
    std::string query = "username=";
    query += credentials.encodedUserName;
    query += "&password=";
    query += credentials.encodedPassword;
    query += ownKeys;
    if (withApplication)
        query += kApplicationKey;
    query += kNoTagsKey;
    query += trailingKeys;
    return query;
}

bool HasMarker(std::string_view answer, std::string_view marker)
{
    return answer.find(marker) != std::string_view::npos;
}

// With the format "Got: %s", the answer "abcdef" and bufferSize 8, the limit is 7: "Got: " leaves
// room for "ab", and the last three characters then give way to the dots, which yields "Got:...".
std::string FormatAnswerMessage(std::string_view format, std::string_view answer,
                                std::size_t bufferSize)
{
    static constexpr std::string_view kEllipsis = "...";
    const std::size_t limit = bufferSize > 0 ? bufferSize - 1 : 0;

    // Built piece by piece up to the limit, so a huge answer is never copied whole.
    std::string message;
    bool cut = false;
    auto append = [&](std::string_view piece) {
        if (cut)
            return;
        const std::size_t room = limit - message.size();
        if (piece.size() > room) {
            message.append(piece.substr(0, room));
            cut = true;
        } else {
            message.append(piece);
        }
    };

    // Only format is searched, so a "%s" inside the answer stays plain text. Without a slot the
    // answer is left out.
    const std::size_t slot = format.find("%s");
    if (slot == std::string_view::npos) {
        append(format);
    } else {
        append(format.substr(0, slot));
        append(answer);
        append(format.substr(slot + 2));
    }

    if (cut) {
        // After a cut the message is exactly limit bytes long, so the dots overwrite its tail. A
        // limit below three leaves room for that many dots only, and zero gives an empty message.
        if (limit >= kEllipsis.size())
            message.replace(limit - kEllipsis.size(), kEllipsis.size(), kEllipsis);
        else
            message.assign(limit, '.');
    }
    return message;
}

// The cursor and the fields it returns are views, so the text must outlive them. A position past
// the end is moved to the end, where no separator is found.
FieldCursor::FieldCursor(std::string_view text, std::size_t position)
    : m_text(text), m_position(position < text.size() ? position : text.size())
{
}

bool FieldCursor::SkipToNextSeparator()
{
    const std::size_t found = m_text.find(kFieldSeparator, m_position);
    if (found == std::string_view::npos)
        return false;
    m_position = found + kFieldSeparator.size();
    return true;
}

// In "t|#!#|A|#!#|B", after SkipToNextSeparator() the first call returns "A"; the second returns
// nothing, because no separator ends "B", and leaves the position alone. Two adjacent separators
// give an empty field, which differs from nothing.
std::optional<std::string_view> FieldCursor::Next()
{
    const std::size_t found = m_text.find(kFieldSeparator, m_position);
    if (found == std::string_view::npos)
        return std::nullopt;
    const std::string_view field = m_text.substr(m_position, found - m_position);
    m_position = found + kFieldSeparator.size();
    return field;
}

std::int32_t ReadWholeNumber(std::string_view text)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();

    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated as a magnitude in 64 bits and clamped once past the 32-bit range, so a run
    // of any length cannot overflow.
    const std::int64_t bound = negative ? -kMin : kMax;
    std::int64_t magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // At most bound - 1 is multiplied, so the magnitude stays far inside 64 bits. Once the
        // bound is reached further digits are passed over, and the clamp below removes any excess.
        if (magnitude < bound)
            magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (magnitude > bound)
        magnitude = bound;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> StrictToInt(std::string_view text)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();

    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text and a lone sign are refused here.
    if (i == text.size())
        return std::nullopt;
    // Negative numbers reach one further: "-2147483648" is accepted, "2147483648" is not.
    const std::int64_t bound = negative ? -kMin : kMax;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return std::nullopt;
        magnitude = magnitude * 10 + (text[i] - '0');
        // Tested after each digit, so a long run is refused before the 64-bit magnitude can
        // overflow.
        if (magnitude > bound)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace tzm
