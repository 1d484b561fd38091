/*
 * Builds the HTML an auction site would answer with for one item: a full listing, or a short
 * notice when the item is unknown, removed or not offered on the US site. ItemPage makes that
 * choice; RealPage then appends section after section to one string, and PriceBlock notes where in
 * it the price stands. The item's style sets language, charset and price notation together. Filler
 * comes from a generator seeded with the item id and passed from section to section, so the order
 * of the sections is part of the result.
 */
#include "ItemPages.h"

#include <array>
#include <cstdio>

#include "TextUtil.h"

namespace tzm::sandbox
{
namespace
{

// Decides more than the words: RealPage also sends these two styles as ISO-8859-1, so a further
// German style has to be listed here to get both.
bool IsGerman(PageStyle style)
{
    return style == PageStyle::German || style == PageStyle::GermanAlt;
}

// The words a page uses around its price, per language.
struct Words {
    // The tables below fill these fields by position, so a new field needs its value at the same
    // place in both. The values go into the page unescaped and therefore hold entities instead of
    // raw special characters; being pure ASCII, they read the same in UTF-8 and ISO-8859-1.
    const char* lang;
    const char* siteName;
    const char* home;
    const char* condition;
    const char* conditionValue;
    const char* ended;
    const char* endsIn;
    // The four units follow their number without a space, as in "2d 5h" or "2T 5Std.".
    const char* days;
    const char* hours;
    const char* minutes;
    const char* seconds;
    // Used for exactly one bid; zero takes the plural, as in "0 bids".
    const char* bid;
    const char* bids;
    const char* placeBid;
    const char* watch;
    const char* specifics;
    const char* shipping;
    const char* freeShipping;
    const char* returns;
    const char* description;
    const char* seller;
    const char* positive;
    const char* similar;
    const char* search;
};

constexpr Words kEnglishWords = {
    "en",
    "eBay",
    "Home",
    "Condition:",
    "Used",
    "Bidding has ended on this item.",
    "Ends in",
    "d",
    "h",
    "m",
    "s",
    "bid",
    "bids",
    "Place bid",
    "Add to watchlist",
    "Item specifics",
    "Shipping:",
    "Free Standard Shipping",
    "Returns: Seller does not accept returns.",
    "Item description from the seller",
    "About this seller",
    "positive feedback",
    "Similar sponsored items",
    "Search for anything",
};

constexpr Words kGermanWords = {
    "de",
    "eBay.de",
    "Startseite",
    "Artikelzustand:",
    "Gebraucht",
    "Das Angebot ist beendet.",
    "Endet in",
    "T",
    "Std.",
    "Min.",
    "Sek.",
    "Gebot",
    "Gebote",
    "Bieten",
    "Auf die Beobachtungsliste",
    "Artikelmerkmale",
    "Versand:",
    "Kostenloser Versand",
    "R&uuml;cknahme: Verk&auml;ufer nimmt diesen Artikel nicht zur&uuml;ck.",
    "Artikelbeschreibung des Verk&auml;ufers",
    "&Uuml;ber diesen Verk&auml;ufer",
    "positive Bewertungen",
    "&Auml;hnliche gesponserte Artikel",
    "Wonach suchen Sie?",
};

const Words& WordsFor(PageStyle style)
{
    // Both tables are constants that live as long as the program, so callers may keep the
    // reference.
    return IsGerman(style) ? kGermanWords : kEnglishWords;
}

// 32-bit FNV-1a: xor the byte in, then multiply, with the product wrapping at 32 bits. The same
// text gives the same value in every run, which std::hash does not promise.
std::uint32_t Hash(std::string_view text)
{
    std::uint32_t hash = 2166136261u;
    for (char c : text) {
        // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
        // would change the upper 24 bits too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// A small deterministic generator, so a page is the same on every request but items differ.
class Dice
{
public:
    // Shifts and xors turn zero into zero for ever, so a zero seed is replaced by 1.
    explicit Dice(std::uint32_t seed) : m_state(seed ? seed : 1) {}
    std::uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Gives 0 to limit - 1; a limit of zero would divide by zero. Each call moves the state on, so
    // an added or dropped draw changes everything drawn after it.
    std::size_t Below(std::size_t limit) { return Next() % limit; }

private:
    std::uint32_t m_state;
};

std::string Hex6(std::uint32_t value)
{
    char buffer[8];
    // The mask leaves 24 bits, so there are exactly six digits and the buffer has room for the
    // final NUL: 0x1234567 becomes "234567".
    std::snprintf(buffer, sizeof buffer, "%06x", value & 0xFFFFFF);
    return buffer;
}

// Shows the two largest units that apply and cuts off the rest without rounding. 93784 seconds are
// 1 day, 2 hours, 3 minutes and 4 seconds and give "Ends in 1d 2h"; 3725 give "1h 2m" and 59 give
// "0m 59s" after the same opening words.
std::string TimeLeftText(const Words& words, std::int64_t seconds)
{
    const std::int64_t d = seconds / 86400;
    const std::int64_t h = seconds % 86400 / 3600;
    const std::int64_t m = seconds % 3600 / 60;
    const std::int64_t s = seconds % 60;
    std::string text = words.endsIn;
    text += ' ';
    if (d > 0)
        text += std::to_string(d) + words.days + " " + std::to_string(h) + words.hours;
    else if (h > 0)
        text += std::to_string(h) + words.hours + " " + std::to_string(m) + words.minutes;
    else
        text += std::to_string(m) + words.minutes + " " + std::to_string(s) + words.seconds;
    return text;
}

// Writes everything up to and including the opening body tag; Footer writes the matching end. The
// title goes in as it is, so it must already be escaped and in the charset that charsetMeta names.
// The jsonLd text lands inside a script element and must not contain anything that closes it.
void Head(std::string& out, const std::string& title, const Words& words, const char* charsetMeta,
          const std::string& jsonLd)
{
    out += "<!DOCTYPE html>\n<html lang=\"";
    out += words.lang;
    out += "\">\n<head>\n";
    out += charsetMeta;
    out += "\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += title;
    out += " | ";
    out += words.siteName;
    out += "</title>\n";
    static constexpr const char* kLinks[] = {
        "<link rel=\"preconnect\" href=\"https://ir.ebaystatic.example\">",
        "<link rel=\"preconnect\" href=\"https://i.ebayimg.example\">",
        "<link rel=\"stylesheet\" "
        "href=\"https://ir.ebaystatic.example/rs/c/vi-desktop/skin.min.css\">",
        "<link rel=\"stylesheet\" "
        "href=\"https://ir.ebaystatic.example/rs/c/vi-desktop/item.min.css\">",
        "<link rel=\"icon\" href=\"https://pages.ebay.example/favicon.ico\">",
    };
    for (const char* link : kLinks) {
        out += link;
        out += '\n';
    }
    out += "<style>\n";
    // Description picks its paragraph classes from these 160 rules, so the two numbers belong
    // together.
    for (int i = 0; i < 160; ++i) {
        // All values follow from the index. Rule 1 has margins of 1px, a font size of 13px and the
        // color #3779b1, the low 24 bits of the multiplier itself; for larger indexes the unsigned
        // product wraps, which is well defined.
        out += ".x-ui-" + std::to_string(i) + "{margin:" + std::to_string(i % 7) + "px " +
               std::to_string(i % 5) + "px;padding:0 " + std::to_string(i % 9) +
               "px;font-size:" + std::to_string(12 + i % 6) + "px;color:#" +
               Hex6(static_cast<std::uint32_t>(i) * 2654435761u) + "}\n";
    }
    out += "</style>\n<script type=\"application/ld+json\">";
    out += jsonLd;
    out += "</script>\n<script>window.__vi_cfg__={\"page\":\"viewitem\",\"modules\":[";
    for (int i = 0; i < 60; ++i) {
        // The comma goes before each entry but the first, which keeps the array valid JSON.
        if (i)
            out += ',';
        // Every third module, starting with 0, is not lazy. Module 1 is lazy and gets slot 7 and
        // the track value "009e37".
        out += "{\"name\":\"module_" + std::to_string(i) +
               "\",\"lazy\":" + (i % 3 ? "true" : "false") +
               ",\"slot\":" + std::to_string(i * 7 % 23) + ",\"track\":\"" +
               Hex6(static_cast<std::uint32_t>(i) * 40503u) + "\"}";
    }
    // This is the tag PadPage searches for. An escaped title cannot contain an earlier match,
    // since its angle brackets are entities.
    out += "]};</script>\n</head>\n<body class=\"vi-desktop\">\n";
}

// Draws nothing from the generator, so the navigation is the same on all pages of one language and
// notices can use it too.
void Header(std::string& out, const Words& words, bool german)
{
    // Both arrays need the same length, or the choice between them below does not compile. An
    // array with fewer entries than its declared size would end in null pointers, which must not
    // be appended to a string.
    static constexpr std::array<const char*, 16> kEnglishCategories = {
        "Saved",
        "Motors",
        "Electronics",
        "Collectibles &amp; Art",
        "Home &amp; Garden",
        "Clothing, Shoes &amp; Accessories",
        "Toys &amp; Hobbies",
        "Sporting Goods",
        "Books, Movies &amp; Music",
        "Health &amp; Beauty",
        "Business &amp; Industrial",
        "Jewelry &amp; Watches",
        "Baby Essentials",
        "Pet Supplies",
        "Deals",
        "Sell"};
    static constexpr std::array<const char*, 16> kGermanCategories = {
        "Gespeichert",
        "Auto &amp; Motorrad",
        "Elektronik",
        "Sammeln &amp; Seltenes",
        "Haus &amp; Garten",
        "Mode",
        "Spielzeug",
        "Sport",
        "B&uuml;cher, Filme &amp; Musik",
        "Beauty &amp; Gesundheit",
        "Business &amp; Industrie",
        "Uhren &amp; Schmuck",
        "Baby",
        "Tierbedarf",
        "Angebote",
        "Verkaufen"};
    const auto& categories = german ? kGermanCategories : kEnglishCategories;
    out += "<header id=\"gh\" role=\"banner\">\n<div class=\"gh-top\"><a href=\"/\" id=\"gh-la\">";
    out += words.siteName;
    out += "</a><form id=\"gh-f\" action=\"/sch/i.html\" method=\"get\"><input id=\"gh-ac\" "
           "name=\"_nkw\" placeholder=\"";
    out += words.search;
    out += "\"><input type=\"submit\" id=\"gh-btn\" value=\"Search\"></form></div>\n<nav "
           "class=\"hl-cat-nav\"><ul>\n";
    for (std::size_t i = 0; i < categories.size(); ++i) {
        // The numbers are spread by fixed steps: category 2 links to cat-1074 and bn_7002622.
        out += "<li class=\"hl-cat-nav__item\"><a class=\"hl-cat-nav__js-link\" href=\"/b/cat-" +
               std::to_string(1000 + i * 37) + "/bn_" + std::to_string(7000000 + i * 1311) + "\">";
        out += categories[i];
        out += "</a><div class=\"hl-cat-nav__flyout\"><ul>";
        // The flyout lists the eight categories that follow this one and wraps round at the end:
        // for the last, index 15, the first entry is (15 + 0 + 1) % 16 = 0. With eight entries and
        // steps of 100, no sub number occurs twice.
        for (int k = 0; k < 8; ++k)
            out += "<li><a href=\"/b/sub-" + std::to_string(i * 100 + k) + "\">" +
                   categories[(i + k + 1) % categories.size()] + " " + std::to_string(k + 1) +
                   "</a></li>";
        out += "</ul></div></li>\n";
    }
    out += "</ul></nav>\n</header>\n";
}

// The title is the already escaped and converted one from RealPage. The two middle steps are the
// same for every item and language.
void Breadcrumbs(std::string& out, const Words& words, const std::string& title)
{
    out += "<nav class=\"breadcrumbs\" aria-label=\"breadcrumb\"><ul><li><a href=\"/\">";
    out += words.home;
    out += "</a></li><li><a href=\"/b/Collectibles-Art/1\">Collectibles</a></li><li><a "
           "href=\"/b/Vintage/2\">Vintage</a></li><li><span>";
    out += title;
    out += "</span></li></ul></nav>\n";
}

void Gallery(std::string& out, const std::string& title, Dice& dice)
{
    out += "<div class=\"ux-image-carousel\" role=\"region\">\n";
    // Each image takes two draws for its name, 24 in all. Changing the number of images therefore
    // changes the specifics, description, seller and similar items of every page.
    for (int i = 0; i < 12; ++i) {
        // The title stands inside a quoted attribute here, which works because HtmlEscape turns
        // quotes into entities.
        out += "<div class=\"ux-image-carousel-item\"><img loading=\"lazy\" "
               "src=\"https://i.ebayimg.example/images/g/" +
               Hex6(dice.Next()) + Hex6(dice.Next()) + "/s-l1600.jpg\" alt=\"" + title + " - " +
               std::to_string(i + 1) + "\" width=\"500\" height=\"375\"></div>\n";
    }
    out += "</div>\n";
}

void Specifics(std::string& out, const Words& words, bool german, Dice& dice)
{
    // Row n means the same in both tables, but only the equal number of rows is enforced: with
    // different counts the loop over the chosen table does not compile.
    static constexpr const char* kEnglish[][2] = {{"Brand", "Unbranded"},
                                                  {"Country/Region of Manufacture", "Germany"},
                                                  {"Material", "Metal"},
                                                  {"Original/Licensed Reproduction", "Original"},
                                                  {"Year of Manufacture", "1960-1969"},
                                                  {"Color", "Silver"},
                                                  {"Type", "Collectible"},
                                                  {"Modified Item", "No"},
                                                  {"Custom Bundle", "No"},
                                                  {"Features", "Boxed, Serviced"},
                                                  {"Era", "Mid-Century"},
                                                  {"Style", "Classic"},
                                                  {"Theme", "Vintage"},
                                                  {"Signed", "No"}};
    static constexpr const char* kGerman[][2] = {{"Marke", "Markenlos"},
                                                 {"Herstellungsland und -region", "Deutschland"},
                                                 {"Material", "Metall"},
                                                 {"Original/Lizenzierte Reproduktion", "Original"},
                                                 {"Herstellungsjahr", "1960-1969"},
                                                 {"Farbe", "Silber"},
                                                 {"Produktart", "Sammlerst&uuml;ck"},
                                                 {"Modifizierter Artikel", "Nein"},
                                                 {"Set", "Nein"},
                                                 {"Besonderheiten", "Mit Originalverpackung"},
                                                 {"Epoche", "1960er"},
                                                 {"Stil", "Klassisch"},
                                                 {"Thema", "Vintage"},
                                                 {"Signiert", "Nein"}};
    const auto& rows = german ? kGerman : kEnglish;
    out += "<div class=\"ux-layout-section--features\"><h2>";
    out += words.specifics;
    out += "</h2><dl>\n";
    for (const auto& row : rows) {
        out += "<div class=\"ux-labels-values\"><dt class=\"ux-labels-values__labels\">";
        out += row[0];
        out += "</dt><dd class=\"ux-labels-values__values\">";
        out += row[1];
        out += "</dd></div>\n";
    }
    // The offsets keep the lengths fixed: seven digits from 4000000 to 4999998, then six from
    // 100000 to 999998, thirteen in all. This row is apart from the tables because its value
    // differs from item to item.
    out += "<div class=\"ux-labels-values\"><dt>EAN</dt><dd>" +
           std::to_string(4000000 + dice.Below(999999)) +
           std::to_string(100000 + dice.Below(899999)) + "</dd></div>\n</dl></div>\n";
}

// Depends only on the language and takes no draw, so moving it does not disturb the generated
// parts.
void Shipping(std::string& out, const Words& words)
{
    out += "<div class=\"ux-layout-section--shipping\"><div class=\"ux-labels-values\"><span "
           "class=\"ux-textspans\">";
    out += words.shipping;
    out += "</span> <span class=\"ux-textspans ux-textspans--POSITIVE\">";
    out += words.freeShipping;
    out += "</span></div><div class=\"ux-labels-values\">";
    out += words.returns;
    out += "</div></div>\n";
}

void Description(std::string& out, const Words& words, bool german, const std::string& title,
                 Dice& dice)
{
    // Plain ASCII with entities, like the word tables, so the German sentences need no conversion
    // for the ISO-8859-1 page. The number of sentences is read from the array, and both arrays
    // must have the same one.
    static constexpr const char* kEnglish[] = {
        "Offered from a smoke-free collection, stored in a dry cabinet for many years.",
        "Please look closely at the pictures, they are part of the description.",
        "Shows light traces of use consistent with its age, nothing broken or missing.",
        "Packed with care and shipped within two working days after payment.",
        "Combined shipping is possible for several items, just ask before paying.",
        "The item was checked by a specialist and works as it should.",
        "Questions are welcome, I answer every message within a day.",
        "International buyers: import duties are not included and are the buyer's responsibility.",
        "A rare chance to add a fine piece to your collection.",
        "Original box and papers are included as shown in the photos.",
    };
    static constexpr const char* kGerman[] = {
        "Aus einer Nichtraucher-Sammlung, viele Jahre trocken gelagert.",
        "Bitte beachten Sie die Fotos, sie sind Teil der Beschreibung.",
        "Altersgem&auml;&szlig;e Gebrauchsspuren, nichts gebrochen oder fehlend.",
        "Sorgf&auml;ltig verpackt und innerhalb von zwei Werktagen nach Zahlungseingang versendet.",
        "Kombiversand bei mehreren Artikeln m&ouml;glich, bitte vor der Zahlung anfragen.",
        "Der Artikel wurde von einem Fachmann gepr&uuml;ft und funktioniert einwandfrei.",
        "Fragen beantworte ich gern innerhalb eines Tages.",
        "Privatverkauf, keine Garantie und keine R&uuml;cknahme.",
        "Eine seltene Gelegenheit f&uuml;r jede Sammlung.",
        "Originalverpackung und Papiere sind wie abgebildet dabei.",
    };
    const auto& sentences = german ? kGerman : kEnglish;
    out += "<div class=\"d-item-description\"><h2>";
    out += words.description;
    out += "</h2><iframe title=\"desc\" hidden></iframe><div id=\"ds_div\">\n<h3>";
    out += title;
    out += "</h3>\n";
    // Twelve paragraphs with six draws each, one for the class and five for sentences. Sentences
    // are drawn independently, so one may occur twice in a paragraph.
    for (int paragraph = 0; paragraph < 12; ++paragraph) {
        out += "<p class=\"x-ui-" + std::to_string(dice.Below(160)) + "\">";
        for (int k = 0; k < 5; ++k) {
            out += sentences[dice.Below(std::size(sentences))];
            out += ' ';
        }
        out += "</p>\n";
    }
    out += "</div></div>\n";
}

// The offsets set the lower ends: the shop number runs from 100 to 999, the number in the name
// from 10 to 99, the feedback count from 50 to 20049 and the rating from 99.0 to 99.9. Shop and
// name are drawn separately and need not match.
void Seller(std::string& out, const Words& words, Dice& dice)
{
    out += "<div class=\"x-sellercard-atf\"><h2>";
    out += words.seller;
    out += "</h2><a href=\"/str/vintagefinds" + std::to_string(dice.Below(900) + 100) +
           "\">vintage_finds_" + std::to_string(dice.Below(90) + 10) + "</a> (" +
           std::to_string(dice.Below(20000) + 50) + ") <span>99." + std::to_string(dice.Below(10)) +
           "% ";
    out += words.positive;
    out += "</span></div>\n";
}

// Adds 24 more prices in the same notation as the item's own, so a currency sign alone does not
// identify the item's price. They come after it, carry another class and have no price label.
void Similar(std::string& out, const Words& words, PageStyle style, Dice& dice)
{
    out += "<div class=\"merch-module\"><h2>";
    out += words.similar;
    out += "</h2><ul class=\"merch-items\">\n";
    static constexpr const char* kNames[] = {
        "Pocket watch", "Rangefinder camera", "Model locomotive", "Fountain pen",
        "Teddy bear",   "Silver coin",        "Wall clock",       "Tin toy car"};
    for (int i = 0; i < 24; ++i) {
        // Drawn in cents and divided, so prices run from 5.00 to 504.99.
        const double price = 5 + static_cast<double>(dice.Below(50000)) / 100;
        // The base makes each linked item number twelve digits long; the ULL suffix gives it a
        // 64-bit type for the sum.
        out += "<li class=\"merch-item\"><a href=\"/itm/" +
               std::to_string(300000000000ULL + dice.Below(999999999)) +
               "\"><img loading=\"lazy\" src=\"https://i.ebayimg.example/thumbs/" +
               Hex6(dice.Next()) + ".jpg\" alt=\"\"><span class=\"merch-title\">" +
               kNames[dice.Below(std::size(kNames))] + " no. " + std::to_string(i + 1) +
               "</span><span class=\"merch-price\">" + PriceNotation(style, price) +
               "</span><span class=\"merch-bids\">" + std::to_string(dice.Below(40)) + " " +
               words.bids + "</span></a></li>\n";
    }
    out += "</ul></div>\n";
}

// Ends the document that Head began, so nothing may be appended after it. The link numbers are
// hashes of the link texts and thus the same on every page.
void Footer(std::string& out)
{
    static constexpr const char* kLinks[] = {"About eBay",      "Announcements",      "Community",
                                             "Security Center", "Seller Center",      "Policies",
                                             "Affiliates",      "Help &amp; Contact", "Site Map",
                                             "Careers",         "Investors",          "Advertise"};
    out += "<footer id=\"glbfooter\"><ul>";
    for (const char* link : kLinks) {
        out += "<li><a href=\"https://pages.ebay.example/";
        out += std::to_string(Hash(link) % 100000);
        out += "\">";
        out += link;
        out += "</a></li>";
    }
    out += "</ul><p>Copyright &copy; 1995-2025 eBay Inc. All Rights "
           "Reserved.</p></footer>\n</body>\n</html>\n";
}

// The label this page shows its price under.
std::string_view LabelFor(const PageItem& item)
{
    // An ended item gets the sold label whatever its number of bids; for a running one, the bids
    // decide between current bid and starting price.
    switch (item.style) {
    case PageStyle::German:
        // The umlaut is a raw ISO-8859-1 byte, because German pages are sent in that charset and
        // RealPage converts only the title.
        return item.ended ? "Verkauft f\xFCr:" : item.bids > 0 ? "Aktuelles Gebot:" : "Startpreis:";
    case PageStyle::GermanAlt:
        return item.ended      ? "Erfolgreiches Gebot:"
               : item.bids > 0 ? "Aktuelles Gebot:"
                               : "Startpreis:";
    case PageStyle::UsFont:
        // Differs from the default labels only in the lower-case "for" of the ended one.
        return item.ended ? "Sold for:" : item.bids > 0 ? "Current bid:" : "Starting bid:";
    default:
        return item.ended ? "Sold For:" : item.bids > 0 ? "Current bid:" : "Starting bid:";
    }
}

// The label, the start marker if the style has one, and the price; notes where the digits are.
void PriceBlock(std::string& out, const PageItem& item, Page& page)
{
    // Copied to a string so that it can be joined with the literals below.
    const std::string label(LabelFor(item));
    const std::string plain = PlainAmount(item.price);
    // Set by PriceNotation to the number of bytes before the amount.
    std::size_t digitsAt = 0;
    const std::string notation = PriceNotation(item.style, item.price, &digitsAt);
    // Every style writes its price through this lambda, so the position is noted in one place. The
    // opening markup has to be appended first, because the offset is taken from the length of out
    // at that moment.
    const auto price = [&](const std::string& before) {
        out += before;
        // A byte offset into the body, counted from its start. For the notation "US $1,234.50" the
        // digits begin 4 bytes into it and the length is 8. Text put in ahead of the price later,
        // as PadPage does, moves the digits but not this offset.
        page.priceAt = out.size() + digitsAt;
        page.priceLength = notation.size() - digitsAt;
        out += notation;
    };
    switch (item.style) {
    case PageStyle::Us:
    case PageStyle::German:
    case PageStyle::GermanAlt:
    case PageStyle::PoundEntity:
        // The amount is here twice: as plain text in the content attribute and in the style's own
        // notation as the visible text.
        out += "<div class=\"x-price-primary\" data-testid=\"x-price-primary\"><span "
               "class=\"ux-textspans ux-textspans--SECONDARY\">" +
               label + "</span>\n<div class=\"x-price-approx\">";
        price("<span class=\"ux-textspans\" itemprop=\"price\" content=\"" + plain + "\">");
        out += "</span></div></div>\n";
        break;
    case PageStyle::PoundUtf8:
        out += "<div class=\"x-price-primary\"><span class=\"ux-textspans\">" + label + "</span>\n";
        price("<span class=\"ux-textspans\" itemprop=\"price\" content=\"" + plain + "\">");
        // This style repeats the plain amount in a hidden field, after the visible price, so it
        // does not affect the noted position.
        out += "</span><input type=\"hidden\" id=\"DetailsCurrentBidValue\" value=\"" + plain +
               "\"></div>\n";
        break;
    case PageStyle::UsFont:
        // The font element opened here is closed inside the notation, whose prefix for this style
        // is "US", the closing tag and " $". The currency is thus split by a tag, and the two
        // places must be changed together.
        out += "<table class=\"vi-is1\"><tr><th class=\"vi-is1-lbl\">" + label +
               "</th><td class=\"vi-is1-prcp\"><span class=\"vi-is1-prcp\"><b><font size=\"3\">";
        price("");
        out += "</b></span></td></tr></table>\n";
        break;
    case PageStyle::Australian:
    case PageStyle::Canadian:
    case PageStyle::Swiss:
        // The currency code has an element of its own before the price, and the plain amount is
        // not given in this block.
        out += "<div class=\"x-price-primary\"><span class=\"ux-textspans\">" + label +
               "</span>\n<span itemprop=\"priceCurrency\" content=\"" + item.currency +
               "\"></span>";
        price("<span class=\"ux-textspans notranslate\">");
        out += "</span></div>\n";
        break;
    default:
        // The remaining styles, such as UsPlain, Polish and Indian, show just the label and the
        // notation, told apart by their ids.
        out += "<div class=\"vi-price\"><span id=\"prcIsum_bidLbl\">" + label + "</span>";
        price("<span id=\"prcIsum_bidPrice\" class=\"notranslate\">");
        out += "</span></div>\n";
        break;
    }
}

// Takes the title after HTML escaping. That way it cannot close the script element it is put into,
// and quotes arrive as entities; a backslash still needs the JSON escape below. The price is the
// plain amount in every style, independent of the visible notation.
std::string JsonLd(const PageItem& item, const std::string& title)
{
    std::string json = "{\"@context\":\"https://schema.org\",\"@type\":\"Product\",\"name\":\"";
    for (char c : title) {
        if (c == '"' || c == '\\')
            json += '\\';
        json += c;
    }
    json += "\",\"sku\":\"" + item.id + "\",\"offers\":{\"@type\":\"Offer\",\"priceCurrency\":\"" +
            item.currency + "\",\"price\":\"" + PlainAmount(item.price) + "\",\"availability\":\"" +
            (item.ended ? "https://schema.org/SoldOut" : "https://schema.org/InStock") + "\"}}";
    return json;
}

Page RealPage(const PageItem& item)
{
    Page page;
    const bool german = IsGerman(item.style);
    const Words& words = WordsFor(item.style);
    // Escaped once here and then used for the title, breadcrumbs, image texts, headings and
    // JSON-LD, so none of those sections may escape it again.
    std::string title = HtmlEscape(item.title);
    const char* charsetMeta = "<meta charset=\"utf-8\">";
    // Content type, meta tag and body bytes have to agree. Only the title is converted, as the
    // other German text is ASCII with entities, apart from the sold label that is already in this
    // charset.
    if (german) {
        title = Utf8ToLatin1(title);
        page.contentType = "text/html; charset=ISO-8859-1";
        charsetMeta =
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">";
    } else if (item.style == PageStyle::PoundUtf8) {
        // Like many older pages: the charset only in the markup, the body's bytes unconverted.
        page.contentType = "text/html";
        charsetMeta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">";
    } else {
        page.contentType = "text/html; charset=UTF-8";
    }
    // Seeded with the id alone: a new bid, price or title leaves the images, seller and similar
    // items of a page as they were.
    Dice dice(Hash(item.id));
    // Another name for the page's own body, which is why the offset PriceBlock takes from it is
    // valid in the finished page.
    std::string& out = page.body;
    // Only saves reallocations; the body may grow beyond it.
    out.reserve(48 * 1024);
    Head(out, title, words, charsetMeta, JsonLd(item, title));
    Header(out, words, german);
    Breadcrumbs(out, words, title);
    // Opens the container and its left column. The left one is closed after the gallery, where the
    // right one opens, and the right one and the container are closed after Shipping.
    out += "<div class=\"vim x-vi-evo-main-container\"><div class=\"x-vi-left\">\n";
    Gallery(out, title, dice);
    out += "</div><div class=\"x-vi-right\">\n<h1 class=\"x-item-title__mainTitle\"><span "
           "class=\"ux-textspans ux-textspans--BOLD\">" +
           title + "</span></h1>\n<div class=\"x-item-condition\"><span>" + words.condition +
           "</span> <span>" + words.conditionValue + "</span></div>\n";
    PriceBlock(out, item, page);
    out += "<div class=\"x-bid-count\"><span>" + std::to_string(item.bids) + " " +
           (item.bids == 1 ? words.bid : words.bids) + "</span></div>\n";
    // An ended item shows neither a time nor a bid link, so secondsLeft is read only for running
    // ones.
    if (item.ended) {
        out += "<div class=\"x-ended\"><span>";
        out += words.ended;
        out += "</span></div>\n";
    } else {
        out += "<div class=\"x-time-left\"><span>" + TimeLeftText(words, item.secondsLeft) +
               "</span></div>\n<div class=\"x-bid-action\"><a class=\"ux-call-to-action "
               "fake-btn--primary\" href=\"/bfl/placebid/" +
               item.id + "\">" + words.placeBid +
               "</a><a class=\"fake-btn--secondary\" href=\"/myb/WatchList?item=" + item.id +
               "\">" + words.watch + "</a></div>\n";
    }
    Shipping(out, words);
    out += "</div></div>\n";
    // From here on the generator continues where Gallery left it; swapping any two of the next
    // sections except Footer would change their content, not just their order.
    Specifics(out, words, german, dice);
    Description(out, words, german, title, dice);
    Seller(out, words, dice);
    Similar(out, words, item.style, dice);
    Footer(out);
    return page;
}

// Shares head, navigation and footer with a real listing but has no price block, so no price
// position is noted. Title and message go in unchanged: the caller escapes them and keeps them
// valid in the charset chosen here.
Page NoticePage(const std::string& title, const std::string& message, bool german)
{
    Page page;
    const Words& words = german ? kGermanWords : kEnglishWords;
    page.contentType = german ? "text/html; charset=ISO-8859-1" : "text/html; charset=UTF-8";
    const char* meta =
        german ? "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
               : "<meta charset=\"utf-8\">";
    // An empty JSON object keeps the script element valid although there is no product to
    // describe.
    Head(page.body, title, words, meta, "{}");
    Header(page.body, words, german);
    page.body += "<div id=\"mainContent\" class=\"page-notice\"><div class=\"page-notice__main\">" +
                 message + "</div></div>\n";
    Footer(page.body);
    return page;
}

} // namespace

// Works byte by byte and leaves bytes from 0x80 up alone, so UTF-8 text stays intact. Both kinds
// of quotes are replaced, which makes the result fit for attributes as well as text. It must run
// once per text: a second pass would escape the ampersands of the entities from the first.
std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string PriceNotation(PageStyle style, double price, std::size_t* digitsAt)
{
    // Both separator orders are prepared and the style picks one; German and Polish styles take
    // the second.
    const std::string dotted = GroupedAmount(price, ',', '.');
    const std::string commaed = GroupedAmount(price, '.', ',');
    std::string prefix;
    std::string amount = dotted;
    std::string suffix;
    switch (style) {
    case PageStyle::Us:
    case PageStyle::UsPlain:
        prefix = "US $";
        break;
    case PageStyle::UsFont:
        // Closes the font element that PriceBlock opens just before the price.
        prefix = "US</font> $";
        break;
    case PageStyle::German:
    case PageStyle::GermanAlt:
        prefix = "EUR ";
        amount = commaed;
        break;
    case PageStyle::PoundEntity:
        prefix = "&#163;";
        break;
    case PageStyle::PoundUtf8:
        // The pound sign as two raw UTF-8 bytes, matching the charset RealPage declares for this
        // style; PoundEntity writes it in ASCII instead.
        prefix = "\xC2\xA3";
        break;
    case PageStyle::Australian:
        prefix = "AU $";
        break;
    case PageStyle::Canadian:
        prefix = "C $";
        break;
    case PageStyle::Swiss:
        prefix = "CHF ";
        break;
    case PageStyle::Polish:
        amount = commaed;
        // The one style with its currency behind the amount; its prefix stays empty, so the digits
        // start at 0.
        suffix = " PLN";
        break;
    case PageStyle::Singapore:
        prefix = "S$ ";
        break;
    case PageStyle::Malaysian:
        prefix = "MYR ";
        break;
    case PageStyle::Philippine:
        prefix = "PHP ";
        break;
    case PageStyle::Indian:
        prefix = "INR ";
        break;
    }
    // The pointer may be null when the position does not matter. The value counts bytes of markup,
    // not visible characters: 4 for "US $", 6 for the pound entity, 2 for the UTF-8 pound sign.
    if (digitsAt)
        *digitsAt = prefix.size();
    return prefix + amount + suffix;
}

Page ItemPage(const PageItem* item, std::string_view requestedId, PageSite site,
              std::string_view germanBase)
{
    // The site sets the language of the notices only; a real listing takes its language from the
    // item's style.
    const bool german = site == PageSite::German;
    // Tested first because everything below reads the item. The requested id is the only thing
    // known about it and is repeated in the notice.
    if (!item) {
        std::string id;
        // At most 64 bytes are kept, and each byte outside ASCII becomes a question mark, so a
        // two-byte character gives two. The result is valid in either charset even if the cut
        // falls inside a character.
        for (char c : requestedId.substr(0, 64))
            id += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        // Escaped after the cut, so that no entity can be cut in half.
        id = HtmlEscape(id);
        if (german)
            return NoticePage("Fehler",
                              "<h1>Wir haben &uuml;berall nachgesehen.</h1><p>Die Artikelnummer " +
                                  id + " ist ung&uuml;ltig oder der Artikel existiert nicht.</p>",
                              true);
        return NoticePage("Error",
                          "<h1>We looked everywhere.</h1><p>Looks like this page doesn't exist, or "
                          "the item number " +
                              id + " is not valid.</p>",
                          false);
    }
    // Comes before the US test, so a removed item is reported as removed on every site.
    if (item->removed) {
        if (german)
            return NoticePage(
                "Angebot entfernt",
                "<p>Dieses Angebot (" + item->id +
                    ") wurde vom Verk&auml;ufer entfernt oder ist nicht mehr verf&uuml;gbar.</p>",
                true);
        return NoticePage("Listing removed",
                          "<p>This listing (" + item->id +
                              ") has been removed, or this item is not available.</p>",
                          false);
    }
    // Affects only the sites other than the German one; there the same item goes on to its normal
    // page.
    if (item->usUnavailable && !german) {
        // The title is escaped separately for the page title and the heading, since NoticePage
        // does not escape. The link is germanBase followed by "/itm/" and the id, so the base is
        // expected without a slash at its end.
        return NoticePage(
            HtmlEscape(item->title),
            "<h1>" + HtmlEscape(item->title) + "</h1><p>" + std::string(kUsUnavailableNotice) +
                ".</p><p>You can find this item on <a href=\"" + std::string(germanBase) + "/itm/" +
                item->id + "\">eBay Germany</a>.</p>",
            false);
    }
    return RealPage(*item);
}

} // namespace tzm::sandbox
