/*
 * Gets one item's page from the auction site, going from one address to the next until a request
 * succeeds. AuctionHostsOf gives the host set from which the client options, the connection and
 * the page addresses are built, so redirects are limited to the same hosts that are asked.
 * FetchItemPage keeps no state between calls and reports failure in the returned ItemPage, where a
 * stop leaves error at 0.
 */
#include "prices/ItemPageFetch.h"

#include "prices/PriceExtractor.h"

namespace tzm
{

AuctionHosts AuctionHostsOf(const Endpoints& endpoints)
{
    AuctionHosts hosts;
    hosts.usHost = endpoints.auctionUsHost;
    hosts.usDefaultHost = endpoints.auctionUsDefaultHost;
    hosts.germanHost = endpoints.auctionGermanHost;
    hosts.port = endpoints.auctionPort;
    hosts.caFile = endpoints.auctionCaFile;
    return hosts;
}

HttpClientOptions ItemPageClientOptions(const AuctionHosts& hosts)
{
    HttpClientOptions options;
    options.userAgent = "Mozilla/4.0 (compatible; Tovak Zeradad Manager)";
    options.accept = "text/html, */*";
    options.caFile = hosts.caFile;
    options.maxRedirects = 5;
    options.redirectHosts = {hosts.usHost, hosts.usDefaultHost, hosts.germanHost};
    return options;
}

HttpResult ConnectToAuctionSite(HttpClient& client, const AuctionHosts& hosts)
{
    return client.Connect("https", hosts.usDefaultHost, hosts.port);
}

ItemPage FetchItemPage(HttpClient& client, const AuctionHosts& hosts, std::string_view itemId,
                       const std::function<bool()>& stopping)
{
    const auto stop = [&stopping] { return stopping && stopping(); };
    ItemPage out;
    // out.request doubles as the success flag: 0 means no page yet, so an answer to request 2 sets
    // it to 2 and request 3 is not made.
    for (int request = 1; request <= 3 && out.request == 0; ++request) {
        if (stop())
            break;
        HttpResult result = client.Get(PageUrl(request, hosts, itemId));
        if (result.ok()) {
            out.page = std::move(result.body);
            out.request = request;
        }
    }
    if (out.request == 0) {
        out.stopped = stop();
        out.error = out.stopped ? 0 : 281;
        return out;
    }
    // Bodies arrive already converted to Latin-1 (one that its charset cannot decode keeps its
    // bytes), so no conversion step is left here that could fail.
    if (UsPageUnavailable(out.page)) {
        out.usUnavailable = true;
        HttpResult german = client.Get(PageUrl(4, hosts, itemId));
        // On this path usUnavailable stays true and request keeps the number of the first page,
        // though that page's text is dropped.
        if (!german.ok()) {
            out.page.clear();
            out.stopped = stop();
            out.error = out.stopped ? 0 : 282;
            return out;
        }
        // The German page replaces the first one and is not tested again.
        out.page = std::move(german.body);
        out.request = 4;
    }
    return out;
}

} // namespace tzm
