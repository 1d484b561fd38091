/*
 * Checks how an item number is read from what a user types or pastes: a bare number or an eBay
 * item link. Each ItemTextCase pairs a text with the expected number or with a piece of the
 * refusal, and one parameterised test runs every case through ItemNumberFromText. The
 * instantiations group the cases by where the number stands: alone, in the path, in the query, or
 * nowhere usable. The last test feeds in very long texts and checks that the refusal stays short.
 */
#include "snipes/ItemLink.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tzm
{
namespace
{

// A case expects either a number or a refusal. With a number, problemPart stays empty and is not
// looked at; with std::nullopt it has to occur somewhere in the problem text.
struct ItemTextCase {
    const char* typed;
    std::optional<std::string> number; // nothing: refused
    std::string problemPart;           // a piece of the refusal's text
};

// GoogleTest prints the parameter of a failing case with this operator and would show raw bytes
// without it. It has to stay in the namespace of ItemTextCase, because it is found by
// argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const ItemTextCase& c)
{
    return os << c.typed;
}

// The fixture has no state of its own. It exists so that the four instantiations below can share
// one test body.
class ItemTextTable : public ::testing::TestWithParam<ItemTextCase>
{
};

TEST_P(ItemTextTable, TakesTheNumberOrSaysWhy)
{
    const ItemTextCase& c = GetParam();
    const ItemNumberReading reading = ItemNumberFromText(c.typed);
    EXPECT_EQ(reading.number, c.number);
    if (c.number) {
        // A number and a problem exclude each other, so an accepted text must leave the problem
        // empty.
        EXPECT_EQ(reading.problem, "");
    } else {
        EXPECT_NE(reading.problem.find(c.problemPart), std::string::npos) << reading.problem;
    }
}

// Blanks around the number are dropped, but the rest has to be digits from end to end: a number
// inside other words is not picked out. 19 digits are the most that is taken, so
// 1234567890123456789 passes and the same with one more digit is refused. The last case holds the
// Latin-1 superscripts 1, 2 and 3, which must not count as digits and whose bytes are negative
// where char is signed.
INSTANTIATE_TEST_SUITE_P(
    BareNumbers, ItemTextTable,
    ::testing::Values(ItemTextCase{"254612345001", "254612345001", ""}, ItemTextCase{"7", "7", ""},
                      ItemTextCase{"  254612345001\t\n", "254612345001", ""},
                      ItemTextCase{"1234567890123456789", "1234567890123456789", ""},
                      ItemTextCase{"12345678901234567890", std::nullopt, "more than 19 digits"},
                      ItemTextCase{"", std::nullopt, "enter an item number"},
                      ItemTextCase{" \t ", std::nullopt, "enter an item number"},
                      ItemTextCase{"2546 1234 5001", std::nullopt, "holds no item number"},
                      ItemTextCase{"item 254612345001", std::nullopt, "holds no item number"},
                      ItemTextCase{"-254612345001", std::nullopt, "holds no item number"},
                      ItemTextCase{"1&maxbid=999", std::nullopt, "holds no item number"},
                      ItemTextCase{"Lot: 5", std::nullopt, "holds no item number"},
                      ItemTextCase{"vintage brass telescope", std::nullopt, "holds no item number"},
                      ItemTextCase{"\xB9\xB2\xB3", std::nullopt, "holds no item number"}));

// The number has to be the last path segment after "itm", with at most one title segment before
// it. Empty segments are skipped, which covers a doubled and a trailing slash, and letter case
// does not matter in scheme, host or "itm". Segments are percent-decoded once: %32%35 reads as 25,
// while %2532%2535 becomes the text %32%35 and is refused. A segment with any other character,
// such as the letter l at the end of 25461234500l, is not shortened to its digits.
INSTANTIATE_TEST_SUITE_P(
    PathLinks, ItemTextTable,
    ::testing::Values(
        ItemTextCase{"https://www.ebay.com/itm/254612345001", "254612345001", ""},
        ItemTextCase{"https://www.ebay.de/itm/254612345001?_trksid=p2047675.c100005.m1851"
                     "&hash=item3b4f2a1c9d:g:abcAAOSw",
                     "254612345001", ""},
        ItemTextCase{"https://www.ebay.co.uk/itm/Vintage-Brass-Telescope-3-Draw/254612345001",
                     "254612345001", ""},
        ItemTextCase{"https://www.ebay.com.au/itm/254612345001#vi-desc", "254612345001", ""},
        ItemTextCase{"https://www.ebay.fr/itm/Lot-2-Objectifs-50mm/254612345001?var=0&mkevt=1"
                     "#shpCntId",
                     "254612345001", ""},
        ItemTextCase{"https://m.ebay.de/itm/254612345001", "254612345001", ""},
        ItemTextCase{"https://m.ebay.com/itm/Brass-Telescope/254612345001?txnId=1", "254612345001",
                     ""},
        ItemTextCase{"http://www.ebay.ca/itm/254612345001", "254612345001", ""},
        ItemTextCase{"HTTPS://WWW.EBAY.COM/ITM/254612345001", "254612345001", ""},
        ItemTextCase{"https://www.ebay.co.uk/itm/254612345001/", "254612345001", ""},
        ItemTextCase{"https://www.ebay.it/itm/Caf%C3%A8-Tazzine-Porcellana/254612345001",
                     "254612345001", ""},
        ItemTextCase{"https://www.ebay.de/itm/%32%35%34%36%31%32%33%34%35%30%30%31", "254612345001",
                     ""},
        ItemTextCase{"https://www.ebay.de/itm/Kamera-M\xFC"
                     "nchen/254612345001",
                     "254612345001", ""},
        // Title words of digits alone.
        ItemTextCase{"https://www.ebay.com/itm/2024/254612345001", "254612345001", ""},
        ItemTextCase{"https://www.ebay.com:443/itm/254612345001", "254612345001", ""},
        ItemTextCase{"https://www.ebay.nl/itm//254612345001", "254612345001", ""},
        ItemTextCase{"  https://www.ebay.com/itm/254612345001\n", "254612345001", ""},
        ItemTextCase{"https://www.ebay.com/itm/7", "7", ""},
        ItemTextCase{"https://www.ebay.com/itm/12345678901234567890", std::nullopt,
                     "more than 19 digits"},
        // An encoded slash is no segment boundary.
        ItemTextCase{"https://www.ebay.com/itm%2F254612345001", std::nullopt, "short links"},
        ItemTextCase{"https://www.ebay.com/itm/Title/Words/254612345001", std::nullopt,
                     "short links"},
        ItemTextCase{"https://www.ebay.com/itm/254612345001/Brass-Telescope", std::nullopt,
                     "short links"},
        ItemTextCase{"https://www.ebay.com/usr/seller/254612345001", std::nullopt, "short links"},
        ItemTextCase{"https://www.ebay.com/itm/25461234500l", std::nullopt, "short links"},
        ItemTextCase{"https://www.ebay.com/itm/%2532%2535", std::nullopt, "short links"}));

// The number is the value of a parameter named exactly "item", in any letter case, and it is found
// even where the path leads elsewhere. The query is split before its values are decoded: 2546%2612
// is the one value "2546&12" and refused, where decoding first would have yielded item 2546. Path
// and query are read together, so equal numbers agree and different ones are refused, not settled
// by taking the first.
INSTANTIATE_TEST_SUITE_P(
    QueryLinks, ItemTextTable,
    ::testing::Values(
        ItemTextCase{"https://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=254612345001",
                     "254612345001", ""},
        ItemTextCase{"https://cgi.ebay.de/ws/eBayISAPI.dll?ViewItem&item=254612345001"
                     "&ssPageName=STRK:MEWNX:IT#ht_500wt",
                     "254612345001", ""},
        ItemTextCase{"https://www.ebay.com/itm/ws/eBayISAPI.dll?ViewItem&item=254612345001",
                     "254612345001", ""},
        ItemTextCase{"https://www.ebay.com/ebaymotors/ws/eBayISAPI.dll?ViewItem&item=254612345001",
                     "254612345001", ""},
        ItemTextCase{"https://www.ebay.co.uk/itm/?item=254612345001", "254612345001", ""},
        ItemTextCase{"https://www.ebay.com?ITEM=254612345001", "254612345001", ""},
        ItemTextCase{"https://www.ebay.com/?item=%32%35%34%36%31%32%33%34%35%30%30%31",
                     "254612345001", ""},
        // The same number in the path and the query.
        ItemTextCase{"https://www.ebay.com/itm/254612345001?item=254612345001", "254612345001", ""},
        ItemTextCase{"https://www.ebay.com/itm/254612345001?item=254612345002", std::nullopt,
                     "two item numbers, 254612345001 and 254612345002"},
        ItemTextCase{"https://www.ebay.com/?item=254612345001&item=254612345002", std::nullopt,
                     "two item numbers"},
        ItemTextCase{"https://www.ebay.com/?item=", std::nullopt, "short links"},
        ItemTextCase{"https://www.ebay.com/?item=254612345001x", std::nullopt, "short links"},
        ItemTextCase{"https://www.ebay.com/?item=2546%2612", std::nullopt, "short links"},
        ItemTextCase{"https://www.ebay.com/?items=254612345001", std::nullopt, "short links"},
        // A fragment is the page's, not the link's.
        ItemTextCase{"https://www.ebay.com/#item=254612345001", std::nullopt, "short links"},
        ItemTextCase{"https://www.ebay.com/?item=12345678901234567890", std::nullopt,
                     "more than 19 digits"}));

// Each refusal tells the user what to change, so the cases check the particular reason. A blank or
// line break inside a link refuses all of it: the halves of 2546 and 12345001 are not joined, and
// the first of two links is not chosen. Digits in the path are no help without "itm", as in the
// short link that ends in 254612.
INSTANTIATE_TEST_SUITE_P(
    Refused, ItemTextTable,
    ::testing::Values(
        // Short links need the network to say where they lead.
        ItemTextCase{"https://ebay.us/AbC12d", std::nullopt, "paste the full item link"},
        ItemTextCase{"https://ebay.to/3xYz9Qp", std::nullopt, "paste the full item link"},
        ItemTextCase{"https://ebay.us/m/254612", std::nullopt, "paste the full item link"},
        ItemTextCase{"https://www.ebay.com/", std::nullopt, "paste the full item link"},
        ItemTextCase{"https://www.ebay.com", std::nullopt, "paste the full item link"},
        ItemTextCase{"https://www.ebay.de/sch/i.html?_nkw=teleskop", std::nullopt,
                     "paste the full item link"},
        // Other schemes, whatever they hold.
        ItemTextCase{"javascript:alert(254612345001)", std::nullopt, "only http and https links"},
        ItemTextCase{"file:///itm/254612345001", std::nullopt, "only http and https links"},
        ItemTextCase{"ftp://www.ebay.com/itm/254612345001", std::nullopt,
                     "only http and https links"},
        ItemTextCase{"data:text/html,254612345001", std::nullopt, "only http and https links"},
        ItemTextCase{"https:/www.ebay.com/itm/254612345001", std::nullopt, "is not a full link"},
        ItemTextCase{"https:///itm/254612345001", std::nullopt, "names no site"},
        // Without its scheme it is no link.
        ItemTextCase{"www.ebay.com/itm/254612345001", std::nullopt, "https:// in front"},
        ItemTextCase{"//www.ebay.com/itm/254612345001", std::nullopt, "https:// in front"},
        // One link, not a sentence or two links.
        ItemTextCase{"https://www.ebay.com/itm/254612345001 https://www.ebay.com/itm/1",
                     std::nullopt, "paste a single item link"},
        ItemTextCase{"https://www.ebay.com/itm/2546\n12345001", std::nullopt,
                     "paste a single item link"}));

TEST(ItemNumberFromText, QuotesALongLinkShort)
{
    // 516 characters in all, far more than the 200 that the whole message may take.
    const std::string link = "https://ebay.us/" + std::string(500, 'a');
    const ItemNumberReading reading = ItemNumberFromText(link);
    ASSERT_FALSE(reading.number);
    // rfind with position 0 tests for a prefix: the message opens with the quoted start of the
    // link. The next check wants the dots inside the closing quote, so that the cut reads as part
    // of the quotation.
    EXPECT_EQ(reading.problem.rfind("\"https://ebay.us/aaaa", 0), 0u) << reading.problem;
    EXPECT_NE(reading.problem.find("...\" holds no item number"), std::string::npos)
        << reading.problem;
    EXPECT_LT(reading.problem.size(), 200u);

    // Numbers named in the reason are cut too.
    const std::string two =
        "https://www.ebay.com/?item=" + std::string(400, '1') + "&item=" + std::string(400, '2');
    // Both values are also longer than 19 digits. The message expected here is the one about two
    // numbers, so the conflict is reported ahead of the length.
    const ItemNumberReading twoNumbers = ItemNumberFromText(two);
    ASSERT_FALSE(twoNumbers.number);
    EXPECT_NE(twoNumbers.problem.find("two item numbers, 1111111111111111111... and "
                                      "2222222222222222222...:"),
              std::string::npos)
        << twoNumbers.problem;
    EXPECT_LT(twoNumbers.problem.size(), 200u);
}

} // namespace
} // namespace tzm
