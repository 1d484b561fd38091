#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "snipes/ListingParser.h"

namespace tzm
{

// What happened to a snipe between two looks at the list (a listing, a price pass, or the
// clock moving on). Texts are 8-bit (Latin-1), as the grid holds them.
enum class SnipeEventKind {
    StartSummary,     // the first look after login: how many snipes are outbid already
    Outbid,           // the high bid now exceeds the maximum bid
    EndingSoonOutbid, // the time left crossed kEndingSoonSeconds while outbid
    Finished,         // the main status left "SCHEDULED"
    MirrorFinished,   // the mirror status left "SCHEDULED"
};

inline constexpr std::int64_t kEndingSoonSeconds = 600;

struct SnipeEvent {
    SnipeEventKind kind = SnipeEventKind::Outbid;
    std::string itemId;
    std::string title;
    std::string highBid; // the grid's texts
    std::string maxBid;
    std::int32_t endTime = 0;
    std::string timeToEnd; // FormatTimeLeft at the look's time
    std::string status;    // the main status; the mirror's for MirrorFinished
    // StartSummary: how many snipes are outbid, and the titles of the first few of them.
    int count = 0;
    std::vector<std::string> titles;
};

// One look at the list: its rows and the service time it was taken at.
struct SnipeLook {
    std::vector<SnipeRow> rows;
    std::int64_t serviceNow = 0;
};

// What the comparison remembers of each snipe from one look to the next. Snipes that drop out
// of a look (a listing cut short, a delete) are remembered too, so that they are not taken for
// new ones when they come back.
struct SnipeWatch {
    struct Memory {
        std::string maxBid;
        // Outbid was reported, or was the state at the start, for this maximum bid. A new
        // maximum bid (an edit) arms it again; a reading that dips back below does not, so an
        // unreadable page or a listing that lags the page never repeats the event.
        bool outbidKnown = false;
        bool endingSoonKnown = false;
        std::int64_t secondsLeft = 0;
        std::string statusMain;
        std::string statusMirror;
    };
    std::unordered_map<std::string, Memory> snipes;
    bool started = false;
};

struct SnipeWatchStep {
    SnipeWatch next;
    std::vector<SnipeEvent> events;
};

// Compares the current look with what the previous looks left (matched by item id, never by
// row). The first look (previous not started) yields at most a StartSummary, when a snipe is
// outbid; later looks yield each event once per crossing. Rows without an item id are skipped;
// of rows sharing an id the first counts.
SnipeWatchStep NextSnipeEvents(const SnipeWatch& previous, const SnipeLook& current);

// A snipe still to bid for: scheduled on the main server and its auction not over.
bool IsActiveSnipe(const SnipeRow& row, std::int64_t serviceNow);

// "1,450.00": an amount read as the outbid reading reads it, written with two decimals and
// grouped thousands. Text without a number (or too large to write) comes back unchanged.
std::string FormatAmountText(std::string_view text);

// FormatTimeLeft without its commas, for a sentence: "2 m 27 s", "1 d 2 h 0 m 5 s".
std::string TimeLeftPhrase(std::int64_t endTime, std::int64_t serviceNow);

// "3 snipes outbid", "1 snipe outbid".
std::string OutbidCountText(int count);

// The notification's texts: the item's title (or "Item ID" when it has none) and the figures,
// e.g. "High bid 1,450.00 over your 1,200.00, ends in 2 m 27 s".
std::string EventSummaryText(const SnipeEvent& event);
std::string EventBodyText(const SnipeEvent& event);

// What the desktop is told of an event: plain 8-bit texts, as the notifier hands them on.
struct EventNotice {
    enum class Urgency { Low = 0, Normal = 1, Critical = 2 };
    // A later notice with the same key takes this one's place on the screen: an item's news
    // replace each other, the mirror's outcome stands beside the main server's, and the start's
    // summary has a key no item id can have.
    std::string key;
    std::string summary;
    std::string body;
    // Action keys and labels, in order: "default" (clicking the notice shows the window), and
    // for an outbid snipe "edit" ("Edit snipe").
    std::vector<std::pair<std::string, std::string>> actions;
    Urgency urgency = Urgency::Normal;
};
inline constexpr std::string_view kNoticeShowAction = "default";
inline constexpr std::string_view kNoticeEditAction = "edit";
inline constexpr std::string_view kSummaryNoticeKey = ":summary";
inline constexpr std::string_view kMirrorNoticeSuffix = ":mirror";

EventNotice NoticeOf(const SnipeEvent& event);

// The event's name in tovak-cli's output: "summary", "outbid", "ending-soon", "finished",
// "mirror-finished".
std::string_view EventName(SnipeEventKind kind);

// The tray's tooltip: "14 snipes \xB7 2 outbid \xB7 next ends in 2 m 27 s" (the last part only
// while a snipe is active).
std::string SnipeListSummary(const std::vector<SnipeRow>& rows, std::int64_t serviceNow);

} // namespace tzm
