// The auction site's item pages, read the way the client reads them.

#include <cstdlib>

#include <gtest/gtest.h>

#include "SandboxProcess.h"
#include "SandboxState.h"
#include "SandboxTestClient.h"
#include "prices/PriceExtractor.h"

namespace tzm::test
{
namespace
{

using namespace std::chrono_literals;

// One way to reach an item page: host, then prefix, then item id. The tests loop over these and
// let usSite decide whether to expect the US notice or the German page.
struct PagePath {
    const char* name;
    const char* host;
    std::string prefix; // item id appended
    bool usSite;
};

const std::vector<PagePath> kPaths = {
    {"request 1", "localhost", "/itm/ws/eBayISAPI.dll?ViewItem&item=", true},
    {"request 2", "localhost", "/ebaymotors/ws/eBayISAPI.dll?ViewItem&item=", true},
    {"request 3", "127.0.0.1", "/itm/ws/eBayISAPI.dll?ViewItem&item=", false},
    {"request 4", "127.0.0.1", "/itm/", false},
    {"browser", "localhost", "/ws/eBayISAPI.dll?ViewItem&item=", true},
};

// The amount a price text stands for, whichever of "." and "," groups.
double Amount(std::string text)
{
    const auto lastDot = text.rfind('.');
    const auto lastComma = text.rfind(',');
    // Whichever separator comes last is the decimal one. "1,210.00" has its comma at 1 and its dot
    // at 5, so the dot wins and the result is 1210; "215,50" has just a comma and gives 215.5. A
    // lone separator is taken as decimal, so "1,210" would read as 1.21: the text needs its
    // decimals.
    const char decimal =
        lastComma != std::string::npos && (lastDot == std::string::npos || lastComma > lastDot)
            ? ','
            : '.';
    std::string plain;
    for (char c : text) {
        // The decimal separator becomes a dot for atof, and the grouping one is dropped.
        if (c == decimal)
            plain += '.';
        else if (c != '.' && c != ',')
            plain += c;
    }
    // atof returns 0 for an empty text, so a price that was not found shows up as 0 in the
    // comparisons.
    return std::atof(plain.c_str());
}

// What an item's page should look like: its exact Content-Type, the label in front of the price,
// and the character before the last two digits.
struct LivePage {
    const char* id;
    const char* contentType;
    const char* label;
    char decimal;
};

// Every live item of the seed, one per page form.
const std::vector<LivePage> kLivePages = {
    {"254612345001", "text/html; charset=UTF-8", "Current bid:", '.'},
    {"454512345011", "text/html; charset=UTF-8", "Current bid:", ','},
    {"254612345002", "text/html; charset=UTF-8", "Current bid:", '.'},
    {"264712345005", "text/html; charset=ISO-8859-1", "Aktuelles Gebot:", ','},
    {"254612345003", "text/html; charset=UTF-8", "Current bid:", '.'},
    {"184512345004", "text/html; charset=UTF-8", "Current bid:", '.'},
    {"404512345010", "text/html; charset=UTF-8", "Current bid:", '.'},
    {"184512345007", "text/html", "Current bid:", '.'},
    {"334512345008", "text/html; charset=UTF-8", "Current bid:", '.'},
    {"264712345006", "text/html; charset=ISO-8859-1", "Startpreis:", ','},
    {"304512345009", "text/html; charset=UTF-8", "Current bid:", '.'},
    {"514512345017", "text/html; charset=UTF-8", "Current bid:", '.'},
    {"524512345018", "text/html; charset=UTF-8", "Current bid:", '.'},
    {"534512345019", "text/html; charset=UTF-8", "Current bid:", '.'},
    {"544512345020", "text/html; charset=UTF-8", "Current bid:", '.'},
};

class Pages : public ::testing::Test
{
protected:
    // Rebuilt for each test, so a clock moved by TimeShift() in one test does not age the auctions
    // of another.
    SandboxProcess m_sandbox;
};

TEST_F(Pages, EveryLivePageYieldsItsCurrentPriceOnEveryPath)
{
    // Read once, before the pages, so prices on the pages may be slightly newer than this
    // snapshot.
    const SandboxState state(m_sandbox.State());
    for (const auto& item : kLivePages) {
        const double price = state.Item(item.id)["price"].toString().toDouble();
        for (const auto& path : kPaths) {
            SCOPED_TRACE(std::string(item.id) + " " + path.name);
            const Reply reply = PageGet(m_sandbox, path.host, path.prefix + item.id);
            // Stops here on a failed request, because the header lookup below is dereferenced
            // without a check.
            ASSERT_TRUE(reply.ok) << reply.error;
            EXPECT_EQ(reply.status, 200);
            // Compared as a whole, because one item is served without a charset and the German
            // pages as ISO-8859-1.
            EXPECT_EQ(reply.headers.find("Content-Type")->second, item.contentType);
            EXPECT_GT(reply.body.size(), 30000u) << "a page of realistic size";
            EXPECT_NE(reply.body.find(item.label), std::string::npos);
            EXPECT_FALSE(UsPageUnavailable(reply.body));
            const PriceResult result = ExtractPrice(reply.body);
            ASSERT_EQ(result.outcome, PriceOutcome::PriceFound);
            // Guards the index below and is met by the shortest price with two decimals, such as
            // "1.00".
            ASSERT_GE(result.price.size(), 4u);
            // With two decimals the separator is third from the end: "215,50" has six characters
            // and its comma at index 3.
            EXPECT_EQ(result.price[result.price.size() - 3], item.decimal) << result.price;
            // One percent of slack, as a live price can rise between the snapshot and the page:
            // 200.00 may read as up to 202.00.
            EXPECT_NEAR(Amount(result.price), price, price * 0.01) << result.price;
        }
    }
}

TEST_F(Pages, PoundPagesUseTheEntityOrTheUtf8Sign)
{
    const std::string entity =
        PageGet(m_sandbox, "localhost", "/itm/ws/eBayISAPI.dll?ViewItem&item=184512345004").body;
    EXPECT_NE(entity.find("itemprop=\"price\""), std::string::npos);
    // The pound sign as a numeric entity, in plain ASCII. The other page has the two UTF-8 bytes
    // C2 A3 instead.
    EXPECT_NE(entity.find(">&#163;"), std::string::npos);
    const std::string utf8 =
        PageGet(m_sandbox, "localhost", "/itm/ws/eBayISAPI.dll?ViewItem&item=184512345007").body;
    EXPECT_NE(utf8.find(">\xC2\xA3"), std::string::npos);
    // A client that decodes the page as UTF-8 first still finds the price, through the hidden
    // current-bid field.
    std::string decoded;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Folds the pair C2 A3 into the single byte A3. The extra increment skips the second byte,
        // and the size check keeps the lookahead inside the string.
        if (utf8[i] == '\xC2' && i + 1 < utf8.size() && utf8[i + 1] == '\xA3') {
            decoded += '\xA3';
            ++i;
        } else {
            decoded += utf8[i];
        }
    }
    const PriceResult result = ExtractPrice(decoded);
    ASSERT_EQ(result.outcome, PriceOutcome::PriceFound);
    // Compares amounts and not texts, so the hidden field may write the same price in another
    // format.
    EXPECT_EQ(Amount(result.price), Amount(ExtractPrice(utf8).price));
}

TEST_F(Pages, AnItemNotForSaleInTheUsShowsTheNoticeThereAndItsPageInGermany)
{
    for (const auto& path : kPaths) {
        SCOPED_TRACE(path.name);
        const Reply reply = PageGet(m_sandbox, path.host, path.prefix + "224512345012");
        ASSERT_TRUE(reply.ok);
        // Comparing with usSite tests both directions: the notice must appear on the US paths and
        // must be absent on the German ones.
        EXPECT_EQ(UsPageUnavailable(reply.body), path.usSite);
        EXPECT_EQ(
            reply.body.find("This item is not available for purchase on eBay United States") !=
                std::string::npos,
            path.usSite);
        EXPECT_EQ(ExtractPrice(reply.body).outcome,
                  path.usSite ? PriceOutcome::LabelNotFound : PriceOutcome::PriceFound);
    }
}

TEST_F(Pages, RemovedAndUnknownItemsHaveNoPrice)
{
    for (const auto& path : kPaths) {
        SCOPED_TRACE(path.name);
        const Reply removed = PageGet(m_sandbox, path.host, path.prefix + "254612345016");
        ASSERT_TRUE(removed.ok);
        EXPECT_EQ(ExtractPrice(removed.body).outcome, PriceOutcome::LabelNotFound);
        // The notice for a removed item is checked on the US paths alone; the missing price is
        // checked on all of them.
        if (path.usSite) {
            EXPECT_TRUE(UsPageUnavailable(removed.body));
        }
        const Reply unknown = PageGet(m_sandbox, path.host, path.prefix + "111");
        ASSERT_TRUE(unknown.ok);
        // An unknown number is answered with an ordinary 200 page. The body has neither price nor
        // notice, so the status does not give it away.
        EXPECT_EQ(unknown.status, 200);
        EXPECT_FALSE(UsPageUnavailable(unknown.body));
        EXPECT_EQ(ExtractPrice(unknown.body).outcome, PriceOutcome::LabelNotFound);
    }
}

TEST_F(Pages, EndedItemsReadSoldWithTheFinalPrice)
{
    struct Ended {
        const char* id;
        const char* label;
        const char* price;
    };
    // The expected prices are texts, not amounts. The German item keeps its comma even though it
    // is fetched through the US host.
    for (const Ended& item : {Ended{"254612345013", "Sold For:", "142.50"},
                              Ended{"264712345015", "Erfolgreiches Gebot:", "870,00"}}) {
        const std::string page =
            PageGet(m_sandbox, "localhost",
                    "/itm/ws/eBayISAPI.dll?ViewItem&item=" + std::string(item.id))
                .body;
        EXPECT_NE(page.find(item.label), std::string::npos) << item.id;
        // A leftover " bid:" would make an ended auction look like a running one.
        EXPECT_EQ(page.find(" bid:"), std::string::npos) << item.id;
        const PriceResult result = ExtractPrice(page);
        EXPECT_EQ(result.outcome, PriceOutcome::PriceFound);
        EXPECT_EQ(result.price, item.price);
    }
    // A German auction that ends is sold "Verkauft f\xFCr:" (Latin-1), the older US layout "Sold
    // for:".
    m_sandbox.TimeShift(3000);
    const std::string german = PageGet(m_sandbox, "127.0.0.1", "/itm/264712345005").body;
    EXPECT_NE(german.find("Verkauft f\xFC"
                          "r:"),
              std::string::npos);
    EXPECT_EQ(ExtractPrice(german).price, "215,50");
    const std::string older =
        PageGet(m_sandbox, "localhost", "/itm/ws/eBayISAPI.dll?ViewItem&item=254612345002").body;
    EXPECT_NE(older.find("Sold for:"), std::string::npos);
    // ExtractPrice() returns the text as the page shows it, grouping comma included; turning it
    // into a number is left to Amount().
    EXPECT_EQ(ExtractPrice(older).price, "1,210.00");
}

TEST_F(Pages, ThePriceRisesAsTheEndComesNear)
{
    // Fetches the page anew on each call, so each value reflects the sandbox's clock at that
    // moment.
    const auto price = [&] {
        return Amount(ExtractPrice(PageGet(m_sandbox, "localhost",
                                           "/itm/ws/eBayISAPI.dll?ViewItem&item=254612345001")
                                       .body)
                          .price);
    };
    const double now = price();
    // The shifts add up: 120, then 230, then 290 in total. The auction is still running at 230 and
    // over at 290, so changed steps must keep the third price before the end and the last fetch
    // after it.
    m_sandbox.TimeShift(120);
    const double later = price();
    m_sandbox.TimeShift(110);
    const double nearEnd = price();
    EXPECT_LT(now, later);
    EXPECT_LT(later, nearEnd);
    // Still below the final price, so the last raise comes with the end of the auction.
    EXPECT_LT(nearEnd, 262.50);
    m_sandbox.TimeShift(60);
    const std::string sold =
        PageGet(m_sandbox, "localhost", "/itm/ws/eBayISAPI.dll?ViewItem&item=254612345001").body;
    EXPECT_NE(sold.find("Sold For:"), std::string::npos);
    EXPECT_EQ(ExtractPrice(sold).price, "262.50");
    // The listing's high bid follows the same auction.
    const auto listing = ServiceGet(m_sandbox, MainListingQuery()).body;
    EXPECT_NE(listing.find("|#!#|254612345001|#!#|"), std::string::npos);
    // Neighbouring fields in one string, so this also fixes their order within the record.
    EXPECT_NE(listing.find("|#!#|262.50|#!#|300.00|#!#|Y|#!#|WON|#!#|"), std::string::npos);
}

TEST_F(Pages, TheUsNoticeLinksToTheGermanPage)
{
    const std::string notice =
        PageGet(m_sandbox, "localhost", "/ws/eBayISAPI.dll?ViewItem&item=224512345012").body;
    // The port comes from the running sandbox, because the link has to lead to this very instance.
    EXPECT_NE(notice.find("https://127.0.0.1:" + std::to_string(m_sandbox.auctionPort()) +
                          "/itm/224512345012"),
              std::string::npos);
}

} // namespace
} // namespace tzm::test
