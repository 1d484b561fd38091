#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Endpoints.h"
#include "platform/HttpClient.h"
#include "prices/PricePages.h"

namespace tzm
{

// The auction-site hosts of the endpoints.
AuctionHosts AuctionHostsOf(const Endpoints& endpoints);

// The page client's settings (IdHTTP2): the program's User-Agent and Accept, verified HTTPS
// against the hosts' CA file, redirects followed within the three hosts (at most 5).
HttpClientOptions ItemPageClientOptions(const AuctionHosts& hosts);

// The one connection a pass opens before its first row: the US default host.
HttpResult ConnectToAuctionSite(HttpClient& client, const AuctionHosts& hosts);

struct ItemPage {
    int error = 0;              // 0, 281 (requests 1 to 3 failed) or 282 (request 4 failed)
    int request = 0;            // the request that gave the page (1 to 4)
    bool usUnavailable = false; // the first page said so, and request 4 was made for it
    bool stopped = false;       // stopping() held when a request was due or had failed
    std::string page;           // Latin-1, when error is 0 and not stopped
};

// One row's fetch as the price pass makes it: request 1, then 2, then 3 until one answers; then
// request 4 when that page is not available in the US (tested once). stopping() is looked at
// before each of requests 1 to 3 and after a failure, so that a shutdown is no error.
ItemPage FetchItemPage(HttpClient& client, const AuctionHosts& hosts, std::string_view itemId,
                       const std::function<bool()>& stopping = {});

} // namespace tzm
