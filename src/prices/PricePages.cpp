/*
 * Builds the addresses the price pass requests, the address for the user's browser, and the texts
 * shown or logged about an item. The functions keep no state and depend on their arguments alone.
 * Item ids are encoded where they enter an address but go into the texts as they stand.
 */
#include "prices/PricePages.h"

#include "prices/PriceExtractor.h"
#include "service/FormEncoding.h"

namespace tzm
{
namespace
{

std::string HostPart(std::string_view host, int port)
{
    std::string out = "https://";
    out += host;
    if (port != 443) {
        out += ':';
        out += std::to_string(port);
    }
    return out;
}

// FormEncode keeps '.', so an id of "." or ".." would be a dot segment that a client folds
// into the path above "/itm/".
std::string PathSegment(std::string_view itemId)
{
    // Written out by hand because FormEncode would return the dots unchanged. The test is on the
    // whole id, so "1.5" or "..." takes the ordinary way.
    if (itemId == "." || itemId == "..")
        return itemId.size() == 1 ? "%2E" : "%2E%2E";
    return FormEncode(itemId);
}

} // namespace

std::string PageUrl(int request, const AuctionHosts& hosts, std::string_view itemId)
{
    switch (request) {
    case 1:
        return HostPart(hosts.usHost, hosts.port) +
               "/itm/ws/eBayISAPI.dll?ViewItem&item=" + FormEncode(itemId);
    case 2:
        return HostPart(hosts.usDefaultHost, hosts.port) +
               "/ebaymotors/ws/eBayISAPI.dll?ViewItem&item=" + FormEncode(itemId);
    case 3:
        return HostPart(hosts.germanHost, hosts.port) +
               "/itm/ws/eBayISAPI.dll?ViewItem&item=" + FormEncode(itemId);
    // The id is a path segment here and not a query value, hence PathSegment in place of
    // FormEncode.
    case 4:
        return HostPart(hosts.germanHost, hosts.port) + "/itm/" + PathSegment(itemId);
    default:
        return {};
    }
}

std::string BrowserItemUrl(std::string_view auctionHost, std::string_view itemId)
{
    // Plain http and no port, unlike PageUrl, so the port in AuctionHosts has no effect here.
    std::string url = "http://";
    url += auctionHost;
    url += "/ws/eBayISAPI.dll?ViewItem&item=";
    url += FormEncode(itemId);
    return url;
}

std::string RefreshingText(std::string_view itemId)
{
    std::string text = "Refreshing price for item ";
    text += itemId;
    text += "...";
    return text;
}

std::string ErrorText(int code, std::string_view itemId)
{
    std::string text = "Error " + std::to_string(code) + " for ";
    text += itemId;
    text += "...";
    return text;
}

std::string LabelNotFoundText(int row, std::string_view itemId)
{
    // Row 3 and item 42 give "... not found for item 3: 42".
    std::string text = "Error 359: Current bid not found for item " + std::to_string(row) + ": ";
    text += itemId;
    return text;
}

std::string LabelNotFoundLogText(std::string_view itemId)
{
    std::string text = "Error 359: Current bid not found for item ";
    text += itemId;
    return text;
}

std::string PositionNotFoundText(std::string_view itemId)
{
    std::string text = "Error 360 for ";
    text += itemId;
    return text;
}

std::string PriceCutText(std::string_view itemId)
{
    std::string text = "Price of item ";
    text += itemId;
    // The number comes from the constant ExtractPrice cuts at, so the text follows a changed
    // limit.
    text += " cut to its first " + std::to_string(kMaxPriceTextLength) + " characters";
    return text;
}

} // namespace tzm
