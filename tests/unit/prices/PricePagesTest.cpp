/*
 * Pins the exact URLs and status texts that the price code hands out. Each test builds a table of
 * inputs and expected strings and walks it with one loop, so a new case is a new row. The URL
 * tables mix plain ids with ids holding separators, which shows that an id is escaped before it
 * enters a query or a path. One constant set of hosts is shared, and the comparison is of whole
 * strings.
 */
#include "prices/PricePages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tzm
{
namespace
{

// The first host serves request 1, the second request 2, and the third both 3 and 4. The last
// value is the port, and 443 does not appear in the expected URLs.
const AuctionHosts kHosts{"www.ebay.com", "cgi.ebay.com", "www.ebay.de", 443};

// The request picks both the host and the form of the URL: 1 to 3 put the id in the query, 4 makes
// it the last path segment. The neighbours 0 and 5 expect an empty string.
struct UrlCase {
    int request;
    AuctionHosts hosts;
    std::string itemId;
    std::string url;
};

TEST(PageUrl, Table)
{
    const AuctionHosts local{"127.0.0.1", "localhost", "de.localhost", 8080};
    const std::vector<UrlCase> cases = {
        {1, kHosts, "123456789",
         "https://www.ebay.com/itm/ws/eBayISAPI.dll?ViewItem&item=123456789"},
        {2, kHosts, "123456789",
         "https://cgi.ebay.com/ebaymotors/ws/eBayISAPI.dll?ViewItem&item=123456789"},
        {3, kHosts, "123456789",
         "https://www.ebay.de/itm/ws/eBayISAPI.dll?ViewItem&item=123456789"},
        {4, kHosts, "123456789", "https://www.ebay.de/itm/123456789"},
        {1, local, "7", "https://127.0.0.1:8080/itm/ws/eBayISAPI.dll?ViewItem&item=7"},
        {2, local, "7", "https://localhost:8080/ebaymotors/ws/eBayISAPI.dll?ViewItem&item=7"},
        {3, local, "7", "https://de.localhost:8080/itm/ws/eBayISAPI.dll?ViewItem&item=7"},
        {4, local, "7", "https://de.localhost:8080/itm/7"},
        // Hostile ids stay one query value or one path segment.
        {1, kHosts, "1&item=2",
         "https://www.ebay.com/itm/ws/eBayISAPI.dll?ViewItem&item=1%26item%3D2"},
        {2, kHosts, "1/../x",
         "https://cgi.ebay.com/ebaymotors/ws/eBayISAPI.dll?ViewItem&item=1%2F..%2Fx"},
        {3, kHosts, "1 2#", "https://www.ebay.de/itm/ws/eBayISAPI.dll?ViewItem&item=1+2%23"},
        {1, kHosts, "1?x=y", "https://www.ebay.com/itm/ws/eBayISAPI.dll?ViewItem&item=1%3Fx%3Dy"},
        {4, kHosts, "1&item=2", "https://www.ebay.de/itm/1%26item%3D2"},
        {4, kHosts, "1/../x", "https://www.ebay.de/itm/1%2F..%2Fx"},
        {4, kHosts, "1 2#", "https://www.ebay.de/itm/1+2%23"},
        {4, kHosts, "1?x=y", "https://www.ebay.de/itm/1%3Fx%3Dy"},
        {4, kHosts, "..", "https://www.ebay.de/itm/%2E%2E"},
        {4, kHosts, ".", "https://www.ebay.de/itm/%2E"},
        {4, kHosts, "@evil.example", "https://www.ebay.de/itm/%40evil.example"},
        // Only the default port of HTTPS is left out; the port of plain HTTP is not special.
        {1, AuctionHosts{"a.example", "b.example", "c.example", 80}, "7",
         "https://a.example:80/itm/ws/eBayISAPI.dll?ViewItem&item=7"},
        {0, kHosts, "1", ""},
        {5, kHosts, "1", ""},
    };
    for (const auto& c : cases) {
        // The expectation is one line for the whole table, so without this trace a failure would
        // not name its row.
        SCOPED_TRACE(std::to_string(c.request) + " " + c.itemId);
        EXPECT_EQ(PageUrl(c.request, c.hosts, c.itemId), c.url);
    }
}

TEST(BrowserItemUrl, Table)
{
    // The host may bring its own port, as "localhost:8081" does, and goes into the URL as it is.
    // The scheme here is http, unlike in the table above.
    struct Case {
        std::string host;
        std::string itemId;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"cgi.ebay.com", "123456789",
         "http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=123456789"},
        {"localhost:8081", "42", "http://localhost:8081/ws/eBayISAPI.dll?ViewItem&item=42"},
        {"cgi.ebay.com", "1&item=2",
         "http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=1%26item%3D2"},
        {"cgi.ebay.com", "1/../x", "http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=1%2F..%2Fx"},
        {"cgi.ebay.com", "1 2#", "http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=1+2%23"},
        {"cgi.ebay.com", "1?x=y", "http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=1%3Fx%3Dy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.itemId);
        EXPECT_EQ(BrowserItemUrl(c.host, c.itemId), c.url);
    }
}

TEST(StatusTexts, Table)
{
    // The functions run while the table is built, and the loop only compares finished strings. In
    // LabelNotFoundText the number lands before the colon and the text after it: (7, "123") ends
    // in "item 7: 123".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {RefreshingText("123"), "Refreshing price for item 123..."},
        {ErrorText(281, "123"), "Error 281 for 123..."},
        {ErrorText(358, "123"), "Error 358 for 123..."},
        {ErrorText(282, "123"), "Error 282 for 123..."},
        {ErrorText(359, "123"), "Error 359 for 123..."},
        {LabelNotFoundText(7, "123"), "Error 359: Current bid not found for item 7: 123"},
        {LabelNotFoundText(4095, "9"), "Error 359: Current bid not found for item 4095: 9"},
        {PositionNotFoundText("123"), "Error 360 for 123"},
        {PriceCutText("123"), "Price of item 123 cut to its first 32 characters"},
        {std::string(kDoneRefreshingText), "Done refreshing prices."},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(text, expected);
}

} // namespace
} // namespace tzm
