/*
 * Replays sequences of price passes against a log and compares the lines it returns. One log lives
 * through all passes of a case, because its memory of earlier failures is what is tested. Every
 * row goes through RowEnded, and then the pass is closed either by PassDone, which returns the
 * summary line, or by PassStopped, which adds no line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prices/PricePassLog.h"

namespace
{

// One row's end within a pass: the item, whether its High Bid changed, its failure ("" = read).
struct RowEnd {
    const char* item;
    bool changed;
    const char* failure;
};

// A sequence of passes; each pass's rows, whether it ran to its end, and what the log got.
struct Pass {
    std::vector<RowEnd> rows;
    bool done;
    // Failure lines come first, in row order, then the summary if the pass ran to its end.
    std::vector<std::string> logged;
};

TEST(PricePassLogTest, OneLinePerPassAndAFailureOncePerItemUntilItChangesOrTheItemIsPriced)
{
    // The rows keep only the c_str() pointers of these two strings, so both must stay alive and
    // unchanged as long as the table is used.
    const std::string gone = "Error 359: Current bid not found for item 7";
    const std::string down = "Error 281 for 7...";
    struct Case {
        const char* name;
        std::vector<Pass> passes;
    };
    const Case cases[] = {
        {"a pass without failures",
         {{{{"1", true, ""}, {"2", false, ""}},
           true,
           {"Done refreshing prices: 2 items, 2 prices read (1 changed), 0 failed."}}}},
        {"one item, singular counts",
         {{{{"1", false, ""}},
           true,
           {"Done refreshing prices: 1 item, 1 price read (0 changed), 0 failed."}}}},
        {"the same failure on every pass is said once",
         {{{{"7", false, gone.c_str()}, {"1", false, ""}},
           true,
           {gone, "Done refreshing prices: 2 items, 1 price read (0 changed), 1 failed."}},
          {{{"7", false, gone.c_str()}, {"1", false, ""}},
           true,
           {"Done refreshing prices: 2 items, 1 price read (0 changed), 1 failed."}}}},
        {"another failure of the item is said",
         {{{{"7", false, gone.c_str()}}, true, {gone, ""}},
          {{{"7", false, down.c_str()}}, true, {down, ""}}}},
        {"after a read price the failure is said again",
         {{{{"7", false, gone.c_str()}}, true, {gone, ""}},
          {{{"7", true, ""}}, true, {""}},
          {{{"7", false, gone.c_str()}}, true, {gone, ""}}}},
        {"each item for itself",
         {{{{"7", false, gone.c_str()}, {"8", false, gone.c_str()}},
           true,
           {gone, gone, "Done refreshing prices: 2 items, 0 prices read (0 changed), 2 failed."}}}},
        {"an item no longer listed is forgotten",
         {{{{"7", false, gone.c_str()}}, true, {gone, ""}},
          {{{"1", false, ""}}, true, {""}},
          {{{"7", false, gone.c_str()}}, true, {gone, ""}}}},
        {"a stopped pass leaves no line and no counts",
         {{{{"1", true, ""}, {"7", false, gone.c_str()}}, false, {gone}},
          {{{"7", false, gone.c_str()}},
           true,
           {"Done refreshing prices: 1 item, 0 prices read (0 changed), 1 failed."}}}},
        {"a cut price changes the cell and still fails",
         {{{{"3", true, "Price of item 3 cut to its first 32 characters"}},
           true,
           {"Price of item 3 cut to its first 32 characters",
            "Done refreshing prices: 1 item, 0 prices read (1 changed), 1 failed."}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made once per case, outside the pass loop: a repeated failure is expected in pass 1 and
        // missing in pass 2, which a new log per pass could not give.
        tzm::PricePassLog log;
        for (std::size_t p = 0; p < c.passes.size(); ++p) {
            SCOPED_TRACE("pass " + std::to_string(p + 1));
            const Pass& pass = c.passes[p];
            std::vector<std::string> logged;
            for (const RowEnd& row : pass.rows) {
                // A row with a failure does not count as a price read, even if its cell changed:
                // the cut price of item 3 gives 0 read, 1 changed, 1 failed.
                const std::string line = log.RowEnded(row.item, row.changed, row.failure);
                // An empty line means there is nothing new to say: the price was read, or this
                // failure of the item was already reported.
                if (!line.empty())
                    logged.push_back(line);
            }
            // A stopped pass drops its counts but not the failures already reported. After the
            // stopped pass over items 1 and 7, the next one counts 1 item and does not repeat the
            // failure of 7.
            if (pass.done)
                logged.push_back(log.PassDone());
            else
                log.PassStopped();
            // "" stands for the pass's own line where its counts do not matter to the case.
            std::vector<std::string> expected = pass.logged;
            // The check for empty must come before back(), which is undefined on an empty vector.
            // logged has an entry here, as PassDone's line was just added.
            if (pass.done && !expected.empty() && expected.back().empty())
                expected.back() = logged.back();
            EXPECT_EQ(logged, expected);
        }
    }
}

} // namespace
