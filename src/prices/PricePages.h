#pragma once

#include <string>
#include <string_view>

namespace tzm
{

// Where the pass reads item pages (HTTPS). Port 443 is left out of the address.
struct AuctionHosts {
    std::string usHost;
    std::string usDefaultHost;
    std::string germanHost;
    int port = 443;
    std::string caFile{}; // empty: the system trust store
};

// Requests 1..4 of the pass. The item id goes through FormEncode, so it stays inside the query
// (requests 1-3) or the last path segment (request 4). Empty for a request number outside 1..4.
std::string PageUrl(int request, const AuctionHosts& hosts, std::string_view itemId);

// The address of an item's page in the browser, on the user's auction host.
std::string BrowserItemUrl(std::string_view auctionHost, std::string_view itemId);

// Status texts of the pass, exactly as the status bar shows them.
std::string RefreshingText(std::string_view itemId);      // "Refreshing price for item X..."
std::string ErrorText(int code, std::string_view itemId); // 281, 358, 282, 359: "Error N for X..."
std::string
LabelNotFoundText(int row,
                  std::string_view itemId); // "Error 359: Current bid not found for item R: X"
// The same failure as the activity log names it, once per item: by item number alone.
std::string LabelNotFoundLogText(std::string_view itemId); // "... not found for item X"
std::string PositionNotFoundText(std::string_view itemId); // "Error 360 for X"
// A price that ran on beyond kMaxPriceTextLength: "Price of item X cut to its first 32 characters"
std::string PriceCutText(std::string_view itemId);
inline constexpr std::string_view kDoneRefreshingText = "Done refreshing prices.";

} // namespace tzm
