/*
 * Cuts an optional port off at the first colon, then checks the rest label by label between dots;
 * the first piece that fails its check refuses the whole text.
 */
#include "platform/HostName.h"

#include <cstddef>

namespace tzm
{
namespace
{

constexpr std::size_t kHostNameLimit = 253;
constexpr std::size_t kHostLabelLimit = 63;
constexpr std::size_t kPortDigitsLimit = 5;
constexpr long kPortLimit = 65535;

bool IsAlnum(char c)
{
    // Spelled-out ASCII ranges keep the locale out of it, and bytes above 0x7F fail.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsValidLabel(std::string_view label)
{
    if (label.empty() || label.size() > kHostLabelLimit)
        return false;
    if (label.front() == '-' || label.back() == '-')
        return false;
    for (char c : label) {
        if (!IsAlnum(c) && c != '-')
            return false;
    }
    return true;
}

bool IsValidPort(std::string_view port)
{
    // Five digits reach at most 99999, so the sum below cannot overflow a long.
    if (port.empty() || port.size() > kPortDigitsLimit)
        return false;
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= kPortLimit;
}

} // namespace

bool IsValidHostName(std::string_view host)
{
    const std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        // A second colon stays in this part and fails as a non-digit, as in "a:1:2".
        if (!IsValidPort(host.substr(colon + 1)))
            return false;
        host = host.substr(0, colon);
    }
    if (host.empty() || host.size() > kHostNameLimit)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? host.size() : dot;
        if (!IsValidLabel(host.substr(start, end - start)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        // After a trailing dot, start equals the size, so the next label is empty and refused.
        start = dot + 1;
    }
}

} // namespace tzm
