#include "snipes/SnipeRequests.h"

#include <string>

#include <gtest/gtest.h>

namespace tzm
{
namespace
{

// The imports say how many items they imported, also none; an answer without a count says
// "done".
TEST(ImportDoneText, CountsTheImportedItems)
{
    struct Case {
        bool tovakList;
        std::string answer;
        std::string text;
    };
    const Case cases[] = {
        {false, "OK WATCHLIST IMPORTED 3\n", "Importing eBay watchlist... 3 imported"},
        {false, "OK WATCHLIST IMPORTED 0", "Importing eBay watchlist... 0 imported"},
        {true, "OK WATCHLIST IMPORTED 12\n", "Importing Tovak list... 12 imported"},
        {true, "OK WATCHLIST IMPORTED\n", "Importing Tovak list... done"},
        {false, "OK WATCHLIST IMPORTED items", "Importing eBay watchlist... done"},
        {false, "ERROR: 3", "Importing eBay watchlist... done"},
        {false, "", "Importing eBay watchlist... done"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportDoneText(c.tovakList, c.answer), c.text) << c.answer;
}

} // namespace
} // namespace tzm
