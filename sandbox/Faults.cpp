/*
 * Maps fault and operation names to values, keeps the faults that wait for coming requests, and
 * builds the bodies some faults answer with. FaultTable holds the only changing state: Set arms an
 * operation, and each Take uses up one request until the entry is gone. The body builders take no
 * input and give the same bytes on every call, while PadPage fills up a page it is handed.
 */
#include "Faults.h"

#include <array>
#include <cstdint>
#include <utility>

namespace tzm::sandbox
{

std::optional<FaultKind> FaultKindFromName(std::string_view name)
{
    // The size must equal the number of rows: a spare slot would pair an empty name with Delay,
    // the enum's zero value, and an empty name would then match.
    static constexpr std::array<std::pair<std::string_view, FaultKind>, 21> kKinds = {{
        {"delay", FaultKind::Delay},
        {"stall", FaultKind::Stall},
        {"reset", FaultKind::Reset},
        {"status500", FaultKind::Status500},
        {"status302", FaultKind::Status302},
        {"empty", FaultKind::Empty},
        {"garbage", FaultKind::Garbage},
        {"huge", FaultKind::Huge},
        {"nomarker", FaultKind::NoMarker},
        {"truncated", FaultKind::Truncated},
        {"markup", FaultKind::Markup},
        {"echo", FaultKind::Echo},
        {"cookies", FaultKind::Cookies},
        {"longprice", FaultKind::LongPrice},
        {"bigpage", FaultKind::BigPage},
        {"bigpage-chunked", FaultKind::BigPageChunked},
        {"bigpage-close", FaultKind::BigPageClose},
        {"redirect-https", FaultKind::RedirectHttps},
        {"redirect-http", FaultKind::RedirectHttp},
        {"redirect-foreign", FaultKind::RedirectForeign},
        {"redirect-other-host", FaultKind::RedirectOtherHost},
    }};
    for (const auto& [kindName, kind] : kKinds) {
        if (kindName == name)
            return kind;
    }
    return std::nullopt;
}

bool IsPageOnlyFault(FaultKind kind)
{
    // A kind missing here gives false, so a new page-only kind has to be added here as well as to
    // the name table.
    return kind == FaultKind::LongPrice || kind == FaultKind::BigPage ||
           kind == FaultKind::BigPageChunked || kind == FaultKind::BigPageClose ||
           kind == FaultKind::RedirectHttps || kind == FaultKind::RedirectHttp ||
           kind == FaultKind::RedirectForeign || kind == FaultKind::RedirectOtherHost;
}

bool IsFaultOperation(std::string_view operation)
{
    static constexpr std::array<std::string_view, 14> kOperations = {
        "clock",   "settings",    "listmain",        "listmirror",      "add",
        "delete",  "purge",       "importwatchlist", "importtovaklist", "upload",
        "page-us", "page-motors", "page-de",         "page-de-itm"};
    for (const auto candidate : kOperations) {
        if (candidate == operation)
            return true;
    }
    return false;
}

// Replaces whatever is armed for the operation, count included; a count of zero or less disarms
// it.
void FaultTable::Set(const std::string& operation, Fault fault, int count)
{
    if (count <= 0) {
        m_faults.erase(operation);
        return;
    }
    m_faults[operation] = Armed{fault, count};
}

std::optional<Fault> FaultTable::Take(const std::string& operation)
{
    const auto found = m_faults.find(operation);
    if (found == m_faults.end())
        return std::nullopt;
    // Copied because the erase below destroys the entry. With a count of 2, the first call leaves
    // 1, the second reaches 0 and still returns the fault, and the third finds nothing.
    const Fault fault = found->second.fault;
    if (--found->second.remaining <= 0)
        m_faults.erase(found);
    return fault;
}

std::string HugeBody()
{
    static const std::string kLine =
        "tovak-sandbox filler: this answer is five megabytes of text and carries no marker.....\n";
    std::string body;
    body.reserve(kHugeBodyBytes);
    while (body.size() + kLine.size() <= kHugeBodyBytes)
        body += kLine;
    // Fills the gap, always shorter than one line, so that the size is exactly kHugeBodyBytes.
    body.append(kHugeBodyBytes - body.size(), '.');
    return body;
}

std::string MarkupBody()
{
    std::string body = "ERROR: <b>bold</b> <a href=\"https://tovak.invalid/\">link</a> "
                       "<img src=file:///etc/passwd> &amp; \x1b]0;owned\x07\x1b[2J\r";
    // Added as a single char, since a NUL inside the literal would end the C string there.
    body += '\0';
    body += " \xC2\x9B end\n";
    return body;
}

std::string GarbageBody()
{
    // Stray continuation bytes, overlong forms, NULs and bytes that never occur in UTF-8.
    std::string body =
        std::string("\xFF\xFE\x00\xC3\x28\xA0\xA1\xE2\x28\xA1\xF0\x28\x8C\xBC\xC0\xAF", 16);
    std::uint32_t state = 0x9E3779B9u;
    // The last round may add a NUL after its byte, so the result is 2048 or 2049 bytes long.
    while (body.size() < 2048) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        body += static_cast<char>(0x80 | (state & 0x7F));
        if (state % 7 == 0)
            body += '\0';
    }
    return body;
}

std::string PadPage(std::string page)
{
    const std::string open = "<!-- ";
    const std::string close = " -->\n";
    // There must be room for the comment marks and at least one filler byte; otherwise the
    // subtraction for room below could wrap round.
    if (page.size() + open.size() + close.size() >= kBigPageBytes)
        return page;
    // "Prüfung € " in UTF-8: ASCII, a two-byte and a three-byte character.
    static const std::string kWords = "Pr\xC3\xBC"
                                      "fung \xE2\x82\xAC ";
    std::size_t at = page.find("<body");
    at = at == std::string::npos ? 0 : page.find('>', at);
    // Just behind the closing bracket of the body tag, or the very start of the page if there is
    // no such tag.
    at = at == std::string::npos ? 0 : at + 1;
    std::string padding = open;
    const std::size_t room = kBigPageBytes - page.size() - open.size() - close.size();
    padding.reserve(kBigPageBytes - page.size());
    // Only whole groups of 13 bytes are added, so no character is split; at most 12 dots make up
    // the rest.
    while (padding.size() - open.size() + kWords.size() <= room)
        padding += kWords;
    padding.append(room - (padding.size() - open.size()), '.');
    padding += close;
    page.insert(at, padding);
    return page;
}

} // namespace tzm::sandbox
