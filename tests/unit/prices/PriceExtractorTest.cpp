/*
 * Pins how a price is read from an auction page: a label is chosen, a start marker near it may
 * move the region to scan, a currency text in that region gives a position, and the price is cut
 * out from there. Most cases are rows built by PageRows and run through ExtractPrice, some of them
 * also through FindPricePosition to fix the exact offset. The label search has its own table and
 * is compared with a plain reference search on generated pages. The last test covers the separate
 * check for pages whose item can't be bought.
 */
#include "prices/PriceExtractor.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tzm
{
namespace
{

using namespace std::string_literals;

constexpr auto npos = std::string::npos;

std::string Pad(std::size_t n)
{
    // The letter x is no digit, no tag end and no part of a label or currency text, so padding
    // shifts offsets without adding a match.
    return std::string(n, 'x');
}

struct PageRow {
    std::string name;
    std::string page;
    PriceOutcome outcome = PriceOutcome::PriceFound;
    std::string price;
    // When set, FindPricePosition(page, labelAt) must give `position`.
    std::size_t labelAt = npos;
    std::optional<std::size_t> position;
};

// GoogleTest finds this operator through the argument's namespace, so it must stay beside PageRow.
// It makes a failing row print its name instead of its raw bytes or whole page.
std::ostream& operator<<(std::ostream& os, const PageRow& row)
{
    return os << row.name;
}

PageRow Found(std::string name, std::string page, std::string price)
{
    PageRow row;
    row.name = std::move(name);
    row.page = std::move(page);
    row.outcome = PriceOutcome::PriceFound;
    row.price = std::move(price);
    return row;
}

// The price stays empty, and PageReading compares it too, so a page without a result must also
// leave the price text empty.
PageRow Outcome(std::string name, std::string page, PriceOutcome outcome)
{
    PageRow row;
    row.name = std::move(name);
    row.page = std::move(page);
    row.outcome = outcome;
    return row;
}

// Like Found, and also pins the position FindPricePosition gives for the first " bid:".
PageRow FoundAt(std::string name, std::string page, std::string price, std::size_t position)
{
    PageRow row = Found(std::move(name), std::move(page), std::move(price));
    // This must search row.page, because page was moved from on the line before. If the page had
    // no " bid:", labelAt would be npos and PageReading would skip the position check without a
    // word.
    row.labelAt = row.page.find(" bid:");
    row.position = position;
    return row;
}

std::vector<PageRow> PageRows()
{
    std::vector<PageRow> rows;
    const auto add = [&rows](PageRow row) { rows.push_back(std::move(row)); };

    // The page layouts the reader was written for.
    {
        const std::string page =
            "<html>Current bid:</span><span itemprop=\"price\">US $12.50</span>";
        add(FoundAt("ItempropThenUsDollar", page, "12.50", page.find("US $")));
    }
    add(Found("GermanCurrentBidKeepsSeparators", "<td>Aktuelles Gebot:</td><td>EUR 1.234,56</td>",
              "1.234,56"));
    // The first digits after the label belong to the character reference itself. The cut passes
    // over 163 when a semicolon follows it; the later row with a bare 163 keeps it as the price.
    add(Found("PoundReferenceSkipped", "x bid: &#163;7.99", "7.99"));
    add(Found("PoundReferenceThenSpaceGivesEmpty", "x bid: &#163; 7.99", ""));
    {
        // The literal is split because a hex escape takes in every hex digit that follows: written
        // as one, the 1, 2 and zeros would become part of \xA3.
        const std::string page = "x bid: \xC2\xA3"
                                 "12.00";
        add(FoundAt("Utf8PoundReturnsScanPosition", page, "12.00", page.find('\xC2')));
    }
    {
        // PLN stands behind its amount, so the position is found by walking back from it to the
        // nearest '>' and taking the next character, here the 1 of 123,45.
        const std::string page = "x bid:</span><span>123,45 PLN</span>";
        add(FoundAt("PlnWalksBackToTag", page, "123,45", page.find("123")));
    }
    // "US</" commits the scan to finding the full "US</font> $" text. As that is nowhere in the
    // page, the search ends there and the later "US $6" is not tried.
    add(Outcome("UsTagWithoutFullTextNotResumed", "x bid: US</b> $5 and later US $6",
                PriceOutcome::PositionNotFound));
    // Start markers are tried by rank, not by place in the page: itemprop comes before the
    // currency markers, and in the next row GBP comes before AUD.
    add(Found("ItempropWinsOverEarlierEurMarker",
              "x bid: content=\"EUR\"><b>EUR</b> 5,00 itemprop=\"price\">US $6.00", "6.00"));
    add(Found("GbpMarkerWinsOverLaterListedAud",
              "x bid: content=\"AUD\">AUD 1.00 content=\"GBP\">GBP 2.00", "2.00"));
    add(Found("LabelsByListOrderNotByPosition", "Sold for: US $1.00 then x bid: US $2.00", "2.00"));
    add(Found("SoldForCapitalF", "Sold For: GBP 3.10", "3.10"));
    add(Found("Startpreis", "Startpreis: EUR 4,00", "4,00"));
    add(Found("ErfolgreichesGebot", "Erfolgreiches Gebot: CHF 8.80", "8.80"));
    add(Outcome("CapitalLabelNotALabel", "SOLD FOR: US $1.00", PriceOutcome::LabelNotFound));
    // The label text stops at "Verkauft f", before the umlaut, so one label serves both the
    // one-byte and the two-byte encoding.
    add(Found("VerkauftLatin1Umlaut", "Verkauft f\xFCr: EUR 3,50", "3,50"));
    add(Found("VerkauftUtf8Umlaut", "Verkauft f\xC3\xBCr: EUR 3,50", "3,50"));
    add(Outcome("EmptyPage", "", PriceOutcome::LabelNotFound));
    add(Outcome("NoLabel", "<html>US $1.00</html>", PriceOutcome::LabelNotFound));

    // Every currency test.
    add(Found("Eur", "x bid: EUR 1,00", "1,00"));
    add(Found("Aud", "x bid: AUD 2.00", "2.00"));
    add(Found("AuDollar", "x bid: AU $3.00", "3.00"));
    add(Found("AuFontDollar", "x bid: AU</font> $4.00", "4.00"));
    add(Found("UsDollar", "x bid: US $5.00", "5.00"));
    add(Found("UsFontDollar", "x bid: US</font> $6.00", "6.00"));
    add(Found("Gbp", "x bid: GBP 7.00", "7.00"));
    add(Found("CanadianDollar", "x bid: C $8.00", "8.00"));
    add(Found("CanadianFont", "x bid: C</font> $9.00", "9.00"));
    add(Found("Chf", "x bid: CHF 10.00", "10.00"));
    add(Found("Myr", "x bid: MYR 11.00", "11.00"));
    add(Found("Php", "x bid: PHP 12.00", "12.00"));
    add(Found("SingaporeDollar", "x bid: S$ 13.00", "13.00"));
    add(Found("Sgd", "x bid: SGD 14.00", "14.00"));
    add(Found("Inr", "x bid: INR 15.00", "15.00"));
    add(Outcome("InrNeedsItsSpace", "x bid: INR15.00", PriceOutcome::PositionNotFound));
    add(Outcome("Latin1PoundIsNoMarker",
                "x bid: \xA3"
                "16.00",
                PriceOutcome::PositionNotFound));
    add(Found("EarliestPositionWinsOverTableOrder", "x bid: GBP 1.00 EUR 2.00", "1.00"));

    // Rows 4, 6 and 9 return the full text wherever it stands after the region start.
    add(Found("AuTagFullTextLaterInPage", "x bid: AU</b> 1.00" + Pad(2000) + "AU</font> $2.00",
              "2.00"));
    // The 2000 characters put the full text beyond both the 512 scanned offsets and the
    // 1024-character window, so this lookup must run over the rest of the page.
    add(Found("UsTagFullTextLaterInPage", "x bid: US</b> 1.00" + Pad(2000) + "US</font> $3.00",
              "3.00"));
    add(Found("CTagFullTextLaterInPage", "x bid: C</fo 1.00" + Pad(2000) + "C</font>4.00", "4.00"));
    add(Outcome("CTagFullTextOnlyBeforeRegion", "C</font>9.00 x bid: C</fo 1.00",
                PriceOutcome::PositionNotFound));
    // The fallback text is for a scan that met no currency at all. Here "US</" was met, so the
    // 2.00 is not used, unlike in CurrencyAtOffset512Fallback.
    add(Outcome("UsTagNothingLaterButFallback", "x bid: US</b> 1.00 DetailsCurrentBidValue\">2.00",
                PriceOutcome::PositionNotFound));

    // Exact region starts: the PLN walk with no '>' stops at the region start, and the
    // position is the region's second character.
    {
        const std::string page = "x bid: 99,00 PLN</b>";
        // With no marker the region starts at the label's own space, so the position is the b of
        // "bid:". The cut then skips letters up to the first digit and still gives 99,00.
        add(FoundAt("PlnWalkReachesLabel", page, "99,00", page.find(" bid:") + 1));
    }
    {
        const std::string page = "x bid: itemprop=\"price\"34 PLN<";
        // The region starts right behind the marker, at the 3. Taking its second character drops
        // that digit, which is why the expected price is 4 and not 34.
        add(FoundAt("PlnWalkReachesItempropRegion", page, "4", page.find("34") + 1));
    }
    {
        const std::string page = "x bid: content=\"GBP\"56 PLN<";
        add(FoundAt("PlnWalkReachesGbpRegion", page, "6", page.find("56") + 1));
    }
    {
        const std::string page = "x bid: itemprop=\"price\"PLN</b>5";
        // PLN is the region's first text, so there is nothing to walk back over. The position is
        // its L, and the cut runs forward to the 5.
        add(FoundAt("PlnAtRegionStart", page, "5", page.find("PLN") + 1));
    }

    // The scan limit: offsets 0..511 from the region start.
    const std::string itemprop = "x bid: itemprop=\"price\"";
    // The region begins right after the marker, so Pad(n) puts the currency text at offset n. Only
    // its start has to lie within the limit: at 511 the rest of "US $" runs past it and still
    // counts.
    add(Found("CurrencyAtOffset511", itemprop + Pad(511) + "US $3.00", "3.00"));
    add(Outcome("CurrencyAtOffset512", itemprop + Pad(512) + "US $3.00",
                PriceOutcome::PositionNotFound));
    add(Found("CurrencyAtOffset512Fallback",
              itemprop + Pad(512) + "US $3.00 DetailsCurrentBidValue\">4.25", "4.25"));
    add(Outcome("FallbackBeforeRegionStartIgnored",
                "DetailsCurrentBidValue 1.00 x bid: " + Pad(600) + "US $3.00",
                PriceOutcome::PositionNotFound));
    // The second label is over 600 characters on, outside the scan from the first one, and a
    // failed scan is not repeated from a later label.
    add(Outcome("LabelTakenAtFirstOccurrence", "x bid: " + Pad(600) + " bid: US $2.00",
                PriceOutcome::PositionNotFound));

    // The window: 1024 characters from the label's first character.
    {
        // " bid: " is 6 characters; the marker's last character is window character 1023.
        const std::string head = "x bid: US $1.00 ";
        const std::string tail = "itemprop=\"price\"DetailsCurrentBidValue\">2.00";
        const std::size_t label = 1;
        // The marker is 16 characters long and head has 15 from the label on, so fill is 993 and
        // the marker takes window characters 1008 to 1023. One more x pushes its closing quote
        // out: the region then stays at the label and gives 1.00. With the marker seen, the
        // fallback text just past the window gives 2.00.
        const std::size_t fill = 1024 - 16 - (head.size() - label);
        add(Found("StartMarkerEndsAtWindowEnd", head + Pad(fill) + tail, "2.00"));
        add(Found("StartMarkerCrossesWindowEnd", head + Pad(fill + 1) + tail, "1.00"));
    }
    {
        // The region starts near the window's end, so the window ends the scan, not the limit.
        const std::string head = "x bid: ";
        const std::string marker = "itemprop=\"price\"";
        const std::size_t fill = 900;
        const std::size_t regionOffset = head.size() - 1 + fill + marker.size(); // from label
        // Here regionOffset is 6 + 900 + 16 = 922, which leaves 98 characters of padding and puts
        // "US $" on window characters 1020 to 1023. Offset 98 is far below 512, so only the window
        // can stop the scan.
        const std::string toWindowEnd = Pad(1024 - regionOffset - 4);
        // The digit itself stands outside the window. The window bounds the currency text, while
        // the cut reads on in the page.
        add(Found("CurrencyEndsAtWindowEnd", head + Pad(fill) + marker + toWindowEnd + "US $7",
                  "7"));
        add(Outcome("CurrencyCrossesWindowEnd", head + Pad(fill) + marker + toWindowEnd + "xUS $7",
                    PriceOutcome::PositionNotFound));
    }
    add(Outcome("PageEndsRightAfterLabel", "<p>Current bid:", PriceOutcome::PositionNotFound));
    add(Outcome("PageEndsRightAfterPartialMarker", "x bid: AU</", PriceOutcome::PositionNotFound));

    // A zero byte ends the page.
    add(Outcome("ZeroByteBeforeLabel", "abc\0 bid: US $1.00"s, PriceOutcome::LabelNotFound));
    add(Outcome("ZeroByteBeforeCurrency", "x bid: \0US $1.00"s, PriceOutcome::PositionNotFound));
    // The s suffix keeps the bytes after the zero, which a plain literal would lose on conversion
    // to a string. The 5 is a separate piece because \05 would be read as one octal escape.
    add(Found("ZeroByteInsidePrice",
              "x bid: US $1.0\0"
              "5"s,
              "1.0"));
    add(Outcome("ZeroByteBeforeFullTagText", "x bid: US</b> 1\0US</font> $2"s,
                PriceOutcome::PositionNotFound));

    // The cut.
    add(Found("NoDigitAfterPosition", "x bid: US $", ""));
    add(Found("NoDigitOnlyLetters", "x bid: US $ n/a", ""));
    add(Found("PoundReferenceAtPageEnd", "x bid: &#163;", ""));
    add(Found("Digits163WithoutSemicolonKept", "x bid: US $ 163", "163"));
    // After the first digit the cut keeps digits, dots and commas and stops at anything else. A
    // closing full stop therefore stays in the text, as in "7.5.".
    add(Found("CutSkipsToFirstDigit", "x bid: US $ approx. 7.5.", "7.5."));
    add(Found("CutKeepsGrouping", "x bid: US $1,234.56 USD", "1,234.56"));
    add(Found("CutEndsAtPageEnd", "x bid: US $99", "99"));
    add(Outcome("FallbackNeedsWholeText", "x bid: none DetailsCurrentBidValu\">5",
                PriceOutcome::PositionNotFound));
    add(Found("FallbackPriceFollowsText", "x bid: none DetailsCurrentBidValue\">12,34</span>",
              "12,34"));
    return rows;
}

class PageReading : public testing::TestWithParam<PageRow>
{
};

TEST_P(PageReading, ReadsPage)
{
    const PageRow& row = GetParam();
    const PriceResult result = ExtractPrice(row.page);
    EXPECT_EQ(result.outcome, row.outcome);
    EXPECT_EQ(result.price, row.price);
    // ExtractPrice finds the label by itself, whereas FindPricePosition is handed one, so this
    // second check runs only for rows made by FoundAt.
    if (row.labelAt != npos) {
        EXPECT_EQ(FindPricePosition(row.page, row.labelAt), row.position);
    }
}

TEST(ExtractPrice, APriceThatRunsOnIsCutAtTheBoundAndSaysSo)
{
    struct Case {
        const char* name;
        std::string price; // as the page writes it
        std::string expected;
        bool cut;
    };
    // The cases are built from kMaxPriceTextLength and follow it if it changes, but two have fixed
    // sizes: the bound must be at least 12 for "1,234,567.89" to fit and at most 40 for the row of
    // commas to be cut.
    const std::string bound(kMaxPriceTextLength, '9');
    const Case cases[] = {
        {"real price", "1,234,567.89", "1,234,567.89", false},
        {"one below the bound", bound.substr(1), bound.substr(1), false},
        {"exactly the bound", bound, bound, false},
        {"one beyond", bound + "9", bound, true},
        {"separators count too", "1" + std::string(40, ','),
         "1" + std::string(kMaxPriceTextLength - 1, ','), true},
        {"four megabytes", std::string(4 * 1024 * 1024, '7'), std::string(kMaxPriceTextLength, '7'),
         true},
    };
    for (const Case& c : cases) {
        // The percent sign marks where the price goes. The two forms let it end at the page's end
        // or at a tag, and start after a plain currency text or after a character reference whose
        // own digits must not count towards the bound.
        for (const std::string& around : {std::string("US $%"), std::string("&#163;%</b>")}) {
            std::string page = "<span>Current bid:</span><span itemprop=\"price\">" + around;
            page.replace(page.find('%'), 1, c.price);
            const PriceResult result = ExtractPrice(page);
            EXPECT_EQ(result.outcome, PriceOutcome::PriceFound) << c.name;
            EXPECT_EQ(result.price, c.expected) << c.name;
            EXPECT_EQ(result.cut, c.cut) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PageReading, testing::ValuesIn(PageRows()),
                         [](const testing::TestParamInfo<PageRow>& info) {
                             // GoogleTest uses this as part of the test's name, so row names must
                             // be unique and hold only letters, digits and underscores.
                             return info.param.name;
                         });

TEST(FindPricePosition, LabelPositionAtOrPastPageEnd)
{
    const std::string page = "x bid: US $1";
    EXPECT_EQ(FindPricePosition(page, page.size()), std::nullopt);
    EXPECT_EQ(FindPricePosition(page, page.size() + 5), std::nullopt);
    // The zero byte is at index 6 and ends the page there, so position 8 is past the end although
    // the string is longer.
    EXPECT_EQ(FindPricePosition("x bid:\0US $1"s, 8), std::nullopt);
}

// The labels in their fixed order, searched one at a time: what the one-pass search must agree
// with.
std::optional<std::size_t> ReferenceLabel(std::string_view page)
{
    // Without a zero byte find gives npos, and substr then keeps the whole page.
    page = page.substr(0, page.find('\0'));
    // The outer loop runs over labels, so an earlier label in this list wins even when another
    // stands nearer the page's start. In "x Verkauft f", 40 fillers and "Startpreis:", the result
    // is 52, not 2.
    for (const std::string_view label : {" bid:", "Sold For:", "Sold for:", "Aktuelles Gebot:",
                                         "Startpreis:", "Erfolgreiches Gebot:", "Verkauft f"}) {
        const std::size_t at = page.find(label);
        if (at != std::string_view::npos)
            return at;
    }
    return std::nullopt;
}

TEST(FindPriceLabel, Table)
{
    const std::string near = Pad(1000);
    // Expected offsets follow from the lengths: 1000 fillers, the 9 characters of "Sold for:" and
    // 1000 more put "Sold For:" at 2009. In "bid: bid:" the first one lacks its leading space, so
    // the match is at 4.
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> rows = {
        {"", std::nullopt},
        {"Verkauft f", 0},
        {"Verkauft fu", 0},
        {"Verkauft ", std::nullopt},
        {"x Verkauft f" + Pad(40) + "Startpreis:", 52},
        {"Startpreis:" + Pad(40) + "Startpreis: bid:", 62},
        {near + "Erfolgreiches Gebot:", 1000},
        {near + "Erfolgreiches Gebot", std::nullopt},
        {near + "Sold for:" + near + "Sold For:", 2009},
        {"Sold\0 bid:"s, std::nullopt},
        {"bid: bid:", 4},
    };
    for (const auto& [page, label] : rows) {
        // Only the last 60 characters are traced, which keeps failure output short for the padded
        // pages; the deciding text stands at their end.
        SCOPED_TRACE(page.size() > 60 ? page.substr(page.size() - 60) : page);
        EXPECT_EQ(FindPriceLabel(page), label);
    }
}

// Pages made of label pieces, at every length across the blocks the search reads at once, and
// with labels cut short or standing at the page's very end.
TEST(FindPriceLabel, AgreesWithLabelByLabelSearch)
{
    // The order matters to the loop below: indices 0 to 6 are the whole labels that it thins out,
    // and index 13 is the neutral filler put in their place. New pieces must not shift these.
    const std::array<std::string_view, 16> pieces = {" bid:",       "Sold For:",
                                                     "Sold for:",   "Aktuelles Gebot:",
                                                     "Startpreis:", "Erfolgreiches Gebot:",
                                                     "Verkauft f",  " bid",
                                                     "Sold ",       "Gebot:",
                                                     "Verkauft",    ":",
                                                     " ",           "xxxxxxx",
                                                     "S",           "\0"};
    // The seed is fixed and the generator's sequence is set by the standard, so a failing round
    // comes back on every run and the counts checked at the end stay the same.
    std::mt19937 random(20261216);
    std::size_t found = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string page;
        const std::size_t target = random() % 300;
        while (page.size() < target) {
            const std::size_t pick = random() % pieces.size();
            // Labels and the zero byte rarely, so that many pages hold only late labels or none.
            if ((pick < 7 || pick == 15) && random() % 6 != 0)
                page += pieces[13];
            else
                page += pieces[pick];
        }
        // The last piece usually runs past target. Cutting it off here is what leaves labels
        // broken at the page's end, and a target of 0 gives an empty page.
        page.resize(target);
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << page);
        const std::optional<std::size_t> expected = ReferenceLabel(page);
        // An assertion that stops the test is used so that one fault doesn't print thousands of
        // pages.
        ASSERT_EQ(FindPriceLabel(page), expected);
        if (expected)
            ++found;
    }
    // The pages must cover both outcomes for the comparison to mean anything.
    EXPECT_GT(found, 1000u);
    EXPECT_LT(found, 3900u);
}

struct UnavailableRow {
    const char* name;
    std::string page;
    bool unavailable;
};

TEST(UsPageUnavailable, Table)
{
    const std::string notice = "This item is not available for purchase on eBay United States";
    // A page counts as unavailable if it holds the whole notice, in this exact case, or both "This
    // listing" and "has been removed". The two parts may stand in either order and far apart, but
    // one alone is not enough, and text after a zero byte is not seen.
    const std::vector<UnavailableRow> rows = {
        {"Notice", "<p>" + notice + ".</p>", true},
        {"NoticeAtPageEnd", notice, true},
        {"NoticeCutShort", notice.substr(0, notice.size() - 1), false},
        {"NoticeOtherCase", "this item is not available for purchase on eBay United States", false},
        {"ListingRemoved", "This listing (123) has been removed", true},
        {"RemovedBeforeListing", "has been removed. " + Pad(5000) + " This listing", true},
        {"ListingOnly", "This listing ended", false},
        {"RemovedOnly", "The item has been removed", false},
        {"ZeroByteHidesNotice", "<p>\0"s + notice, false},
        {"ZeroByteHidesRemoved", "This listing\0 has been removed"s, false},
        {"Empty", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UsPageUnavailable(row.page), row.unavailable);
    }
}

} // namespace
} // namespace tzm
