#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tzm::sandbox
{

enum class FaultKind {
    Delay,     // wait, then the normal answer
    Stall,     // no answer until a reset or shutdown, then the connection is dropped
    Reset,     // headers and part of the body, then the connection is closed
    Status500, // HTTP 500
    Status302, // HTTP 302 to another page
    Empty,     // 200 with an empty body
    Garbage,   // 200 with bytes that are no text in the declared charset
    Huge,      // 200 with a 5 MB body without the marker
    NoMarker,  // the normal answer with its success marker taken out
    Truncated, // the normal answer cut in the middle of a record or field
    Markup,    // 200 with a refusal that looks like HTML and holds control characters
    Echo,      // 200 with a refusal that repeats the request target, password and all
    Cookies,   // the normal answer, setting kFloodCookies cookies never set before
    LongPrice, // pages only: the normal page whose price runs on for kLongPriceBytes digits
    BigPage,   // pages only: the normal page padded to kBigPageBytes of UTF-8 text
    // Pages only: the big page without a Content-Length, chunked or ended by closing.
    BigPageChunked,
    BigPageClose,
    // Pages only: HTTP 302 to the same target over https on the same host, over plain http, on
    // a host the client does not know, and on the auction site's other host (localhost and
    // 127.0.0.1 stand for each other).
    RedirectHttps,
    RedirectHttp,
    RedirectForeign,
    RedirectOtherHost,
};

std::optional<FaultKind> FaultKindFromName(std::string_view name);
// Kinds that only an item page can show (a price, a page to pad).
bool IsPageOnlyFault(FaultKind kind);
// clock, settings, listmain, listmirror, add, delete, purge, importwatchlist, importtovaklist,
// upload, page-us, page-motors, page-de, page-de-itm
bool IsFaultOperation(std::string_view operation);

struct Fault {
    FaultKind kind = FaultKind::Delay;
    int ms = 0;
};

// The faults waiting for their operations: one per operation, each for its next N requests.
class FaultTable
{
public:
    void Set(const std::string& operation, Fault fault, int count);
    // The fault for this request of the operation, if one is armed; counts it down.
    std::optional<Fault> Take(const std::string& operation);
    void Clear() { m_faults.clear(); }

private:
    struct Armed {
        Fault fault;
        int remaining = 0;
    };
    std::map<std::string, Armed, std::less<>> m_faults;
};

inline constexpr std::size_t kHugeBodyBytes = 5 * 1024 * 1024;
std::string HugeBody();
std::string GarbageBody();
// "ERROR: " with tags, a link, an image of a local file, an entity and control characters
// (ESC, BEL, CR, NUL and the C1 CSI), UTF-8; no operation's marker.
std::string MarkupBody();

inline constexpr int kFloodCookies = 50;
inline constexpr std::size_t kLongPriceBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kBigPageBytes = 15 * 1024 * 1024;
// The page with UTF-8 text (two- and three-byte characters) after its <body> tag, so that it is
// exactly kBigPageBytes long; a page already that long is left as it is.
std::string PadPage(std::string page);

} // namespace tzm::sandbox
