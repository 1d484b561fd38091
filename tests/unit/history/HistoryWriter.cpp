// A writer for the tests that kill it: records listings of 4,095 snipes, each changing every
// max bid, as fast as it can, and says "committed N" after each transaction.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/HistoryStore.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    tzm::history::HistoryStore store(argv[1]);
    if (!store.available())
        return 1;
    const long rounds = std::strtol(argv[2], nullptr, 10);
    tzm::history::ListingLook look;
    look.serviceNow = 1'800'000'000;
    look.rows.resize(4095);
    for (std::size_t i = 0; i < look.rows.size(); ++i) {
        look.rows[i].itemId = std::to_string(100000 + i);
        look.rows[i].title = "Item " + std::to_string(i);
        look.rows[i].statusMain = "SCHEDULED";
        look.rows[i].endTime = 1'900'000'000;
    }
    for (long n = 1; rounds == 0 || n <= rounds; ++n) {
        for (tzm::history::ListedSnipe& row : look.rows)
            row.maxBid = std::to_string(n) + ".00";
        ++look.serviceNow;
        if (!store.RecordListing("writer", look))
            return 1;
        std::printf("committed %ld\n", n);
        std::fflush(stdout);
    }
    return 0;
}
