#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tzm::sandbox
{

// How an item page writes its label and price: one form per auction site the client must read.
enum class PageStyle {
    Us,          // "Current bid:" ... itemprop="price" ... "US $1,234.56"
    UsFont,      // older layout: "US</font> $1,234.56", no start marker
    UsPlain,     // "US $1,234.56" with no start marker
    German,      // "Aktuelles Gebot:" / "Startpreis:" / "Verkauft fuer:", "EUR 1.234,56", Latin-1
    GermanAlt,   // as German, but a sold item reads "Erfolgreiches Gebot:"
    PoundEntity, // "&#163;1,234.56"
    PoundUtf8,   // the UTF-8 pound sign, page sent without a charset
    Australian,  // content="AUD" ... "AU $1,234.56"
    Canadian,    // content="CAD" ... "C $1,234.56"
    Swiss,       // content="CHF" ... "CHF 1,234.56"
    Polish,      // "1.234,56 PLN"
    Singapore,   // "S$ 1,234.56"
    Malaysian,   // "MYR 1,234.56"
    Philippine,  // "PHP 1,234.56"
    Indian,      // "INR 1,234.56"
};

std::optional<PageStyle> PageStyleFromName(std::string_view name);
std::string_view PageStyleName(PageStyle style);
// The style an item of that currency gets when the data names none.
std::optional<PageStyle> DefaultPageStyle(std::string_view currency);

struct ItemData {
    std::string id;
    std::string title; // UTF-8
    std::string currency;
    PageStyle style = PageStyle::Us;
    double startPrice = 1.0;
    double finalPrice = 1.0;
    std::int64_t endsIn = 3600; // seconds after the data is loaded; negative: ended before
    bool usUnavailable = false; // US pages say so; the German pages show the item
    bool removed = false;       // every page says the listing has been removed
};

struct SnipeData {
    std::string itemId;
    std::string maxBid; // "25.00"
    std::string group;  // "0", "2", "3/1"
    int offsetMain = 6;
    int offsetMirror = 6;
    std::string comment; // UTF-8
    std::string status;  // final text once the auction has ended; empty: worked out
    std::string mirrorStatus;
};

struct WatchEntry {
    std::string itemId;
    std::string maxBid = "0.00";
};

struct AccountData {
    std::string userName; // UTF-8, as typed (not encoded)
    std::string password;
    std::string auctionHost; // "{auctionPort}" stands for the auction server's port
    int offsetMain = 6;
    int offsetMirror = 6;
    bool comments = false;
    bool mirror = false;
    std::vector<SnipeData> snipes;
    std::optional<std::vector<WatchEntry>> watchlist; // none: no auction-site account linked
    std::vector<WatchEntry> tovakList;
};

struct SandboxData {
    std::vector<ItemData> items;
    std::vector<AccountData> accounts;
};

struct DataLoad {
    std::optional<SandboxData> data;
    std::string error;
};

DataLoad ParseData(std::string_view json);
DataLoad LoadDataFile(const std::string& path);

// The built-in demo seed (the text of demo-data.json).
std::string_view DemoDataJson();

} // namespace tzm::sandbox
