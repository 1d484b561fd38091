#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SandboxData.h"

namespace tzm::sandbox
{

// Which of the auction site's hosts a page was asked from.
enum class PageSite { Us, German };

struct PageItem {
    std::string id;
    std::string title; // UTF-8
    std::string currency;
    PageStyle style = PageStyle::Us;
    double price = 0;
    int bids = 0;
    bool ended = false;
    std::int64_t secondsLeft = 0;
    std::int64_t endTime = 0; // epoch seconds
    bool usUnavailable = false;
    bool removed = false;
};

struct Page {
    std::string body;
    std::string contentType;
    // Where the price's digits begin in body; npos on pages without a price.
    std::size_t priceAt = std::string::npos;
    std::size_t priceLength = 0;
};

// The texts that introduce a price on the site's pages, in the order a reader tries them.
inline constexpr std::string_view kPriceLabels[] = {
    " bid:",       "Sold For:",
    "Sold for:",   "Aktuelles Gebot:",
    "Startpreis:", "Erfolgreiches Gebot:",
    "Verkauft f",
};

inline constexpr std::string_view kUsUnavailableNotice =
    "This item is not available for purchase on eBay United States";

// The item's page as the site shows it on that host: the real page, the US notice for items
// that cannot be bought from the US, or the removal notice. No item: a page without a price.
// germanBase ("https://127.0.0.1:PORT") is where the US notice links to.
Page ItemPage(const PageItem* item, std::string_view requestedId, PageSite site,
              std::string_view germanBase);

// The price as the page of that style writes it ("US $1,234.56", "EUR 1.234,56", ...), in the
// page's own encoding; digitsAt is where the amount's digits begin in the returned text.
std::string PriceNotation(PageStyle style, double price, std::size_t* digitsAt = nullptr);

std::string HtmlEscape(std::string_view text);

} // namespace tzm::sandbox
