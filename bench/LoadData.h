#pragma once

// A tovak-sandbox data file with a full grid of snipes, written at run time rather than kept in
// the tree: 4,095 items with their snipes on one account that has the mirror and comments, a
// third of them grouped, auctions ending from minutes to weeks away.

#include <cstdio>
#include <string>

namespace tzm::bench
{

inline constexpr int kFullGrid = 4095;
inline constexpr const char* kLoadUser = "load user";
inline constexpr const char* kLoadPassword = "load pass";
// The same settings with no snipes: the baseline a full grid is measured against.
inline constexpr const char* kEmptyUser = "empty user";
inline constexpr const char* kEmptyPassword = "empty pass";

inline std::string LoadDataJson(int snipes = kFullGrid)
{
    std::string items;
    std::string list;
    for (int i = 0; i < snipes; ++i) {
        const std::string id = std::to_string(110000000000LL + i * 7919LL);
        const std::string sep = i == 0 ? "" : ",\n";
        char prices[96];
        const int start = 10 + i % 300;
        std::snprintf(prices, sizeof prices, "\"startPrice\": %d.50, \"finalPrice\": %d.50", start,
                      start + 30 + i % 200);
        items += sep + "{\"id\": \"" + id +
                 "\", \"title\": \"Vintage brass telescope with tripod and case, lot " + id +
                 "\", \"currency\": \"USD\", " + prices +
                 ", \"endsIn\": " + std::to_string(600 + i * 97) + "}";
        const std::string group = i % 3 == 0 ? std::to_string(i % 10 + 1) + "/1" : "0";
        list += sep + "{\"item\": \"" + id + "\", \"maxBid\": \"250.00\", \"group\": \"" + group +
                "\", \"offsetMain\": 8, \"offsetMirror\": 6, \"comment\": \"remember to check "
                "postage to the island\"}";
    }
    return "{\"items\": [\n" + items + "\n],\n\"accounts\": [{\"username\": \"" + kLoadUser +
           "\", \"password\": \"" + kLoadPassword +
           "\", \"offsetMain\": 8, \"offsetMirror\": 6, \"comments\": true, \"mirror\": true,\n"
           "\"snipes\": [\n" +
           list + "\n]},\n{\"username\": \"" + kEmptyUser + "\", \"password\": \"" +
           kEmptyPassword +
           "\", \"offsetMain\": 8, \"offsetMirror\": 6, \"comments\": true, \"mirror\": "
           "true}]}\n";
}

} // namespace tzm::bench
