#pragma once

#include <string>

#include "prices/PriceExtractor.h"
#include "service/SettingsAnswer.h"
#include "snipes/ListingParser.h"

namespace tzm::cli
{

// What the commands print, as UTF-8 text ending in a line feed.

// The grid's columns (the comment column only with comments), padded to line up.
std::string ListingTable(const ListingResult& listing, bool commentsEnabled);
// One JSON array of one object per row.
std::string ListingJson(const ListingResult& listing, bool commentsEnabled);

// auctionHost is the host the window would hold after this answer.
std::string SettingsOutput(const UserSettings& settings, const std::string& auctionHost, bool json);

std::string PriceOutput(const PriceResult& price, bool usUnavailable, bool json);

} // namespace tzm::cli
