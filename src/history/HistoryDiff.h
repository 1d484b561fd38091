#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "history/HistoryCore.h"

namespace tzm::history
{

enum class EventKind {
    Listed, // first listed (or listed again after it left); the detail says by what
    MaxBid,
    Group,
    Offsets,
    Comment,
    StatusMain,
    StatusMirror,
    Price, // the price pass read a new price
    EndTime,
    Gone, // it left the list; the detail says how
};

// "listed", "max-bid", "group", "offsets", "comment", "status-main", "status-mirror", "price",
// "end-time", "gone".
std::string_view EventToken(EventKind kind);

struct TimelineEvent {
    std::string itemId;
    std::int64_t at = 0; // service clock
    EventKind kind = EventKind::Listed;
    std::string detail; // Latin-1
};

// What brought a snipe onto the list, when the look knows it.
enum class ListedBy { Listing, AddedHere, Imported };

// One row of a listing as the history reads it: the grid's texts and the end time.
struct ListedSnipe {
    std::string itemId;
    std::string title;
    std::string group;
    std::string highBid;
    std::string maxBid;
    std::string offset;
    std::string comment;
    std::string statusMain;
    std::string statusMirror;
    std::int64_t endTime = 0;
};

// One listing as the history sees it.
struct ListingLook {
    std::vector<ListedSnipe> rows;
    std::int64_t serviceNow = 0;
    // Every snipe of the account is in rows: only then does a missing one count as gone (a
    // listing cut short, or one of more than 4,095 snipes, says nothing of those it lacks).
    bool complete = true;
    bool commentsRead = false; // the rows' comments are the service's (comments enabled)
    std::unordered_map<std::string, ListedBy> listedBy; // the others: seen in a listing
    std::unordered_map<std::string, GoneHow> goneHow;   // the others: deleted elsewhere
};

struct PriceReading {
    std::string itemId;
    std::string price; // the text the pass read
};

// The snipes whose state changed, and the events that tell how.
struct HistoryStep {
    std::vector<SnipeState> changed;
    std::vector<TimelineEvent> events;
};

using SnipeStates = std::unordered_map<std::string, SnipeState>;

// Compares a listing with the stored states (matched by item id; rows without one are
// skipped, of rows sharing an id the first counts). A snipe of previous that the look lacks
// is gone when the look is complete and it was not gone already.
HistoryStep DiffListing(const SnipeStates& previous, const ListingLook& look);

// Readings of the price pass at the service time `at`: an event only when the amount read
// differs from the last reading. Texts without an amount ("N/A", nothing), items the history
// does not know and snipes that left the list are passed over.
HistoryStep DiffPrices(const SnipeStates& previous, const std::vector<PriceReading>& readings,
                       std::int64_t at);

} // namespace tzm::history
