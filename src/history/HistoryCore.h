#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tzm::history
{

// What became of a finished snipe. The tokens are those of tovak-cli history and the database.
enum class Outcome {
    Won,
    Lost,
    Suspicious, // not won although the final price did not exceed the max bid
    Group,      // not bid because another snipe of its group won
    Cancelled,  // the listing was removed
    Deleted,    // deleted before its end
    Unknown,    // nothing settles it; the reason says what is missing
};

std::string_view OutcomeToken(Outcome outcome);
std::optional<Outcome> OutcomeFromToken(std::string_view token);

// How a snipe left the list; None while it is listed.
enum class GoneHow { None, Elsewhere, DeletedHere, Purged };

// What the history knows of one snipe after the looks so far. Texts are 8-bit (Latin-1), as
// the grid holds them; times are service-clock seconds since 1970.
struct SnipeState {
    std::string itemId;
    std::string title;
    std::string group;   // the grid's group text
    std::string maxBid;  // as the service sends it
    std::string offsets; // the grid's offset text: main, or main/mirror
    std::string comment;
    std::string statusMain;
    std::string statusMirror;
    std::int64_t endTime = 0;
    std::string price; // the price pass's last reading (a text with an amount), or empty
    std::int64_t priceAt = 0;
    std::string serviceBid; // the high bid of the last listing
    std::int64_t serviceBidAt = 0;
    std::int64_t firstSeen = 0;
    GoneHow gone = GoneHow::None;
    std::int64_t goneAt = 0;
};

struct OutcomeDecision {
    Outcome outcome = Outcome::Unknown;
    std::string reason;                     // Latin-1, one line
    std::optional<std::int64_t> finalCents; // the final price, when one is known
    std::optional<std::int64_t> maxCents;
    std::optional<std::int64_t> savedCents; // won only: max bid minus final price
    std::optional<std::string> currency;    // ISO code read from the final price's text
};

// Ended with a final main status (neither empty nor "SCHEDULED"), or gone from the list.
bool IsFinished(const SnipeState& snipe, std::int64_t now);

// The outcome and its reason; nothing while the snipe is not finished. The main status text
// decides first, the prices read second.
std::optional<OutcomeDecision> DecideOutcome(const SnipeState& snipe, std::int64_t now);

// The time before which finished snipes are forgotten when the history is kept for `months`
// calendar months before `now` (seconds since the epoch, UTC); nothing when `months` is not
// above 0 (kept always).
std::optional<std::int64_t> KeepCutoff(std::int64_t now, int months);

// The final price's text: the newer of the price pass's reading and the listing's high bid
// (the reading when both are as new); empty when neither holds an amount.
std::string FinalPriceText(const SnipeState& snipe);

// An amount in a price or bid text ("US $1,250.00", "EUR 41,00", "40") in hundredths; nothing
// when the text holds no digits or an amount too large.
std::optional<std::int64_t> AmountCents(std::string_view text);
// Hundredths as a decimal text: 600 -> "6.00", -150 -> "-1.50".
std::string CentsText(std::int64_t cents);
// The currency of a price text, as an ISO code: "US $" USD, "EUR" EUR, a pound sign GBP,
// "AU $" AUD, "C $" CAD, or a three-letter code before or after the amount.
std::optional<std::string> CurrencyOf(std::string_view priceText);

// Seconds since 1970 as ISO 8601 in UTC: "2026-12-16T17:17:28Z".
std::string IsoUtc(std::int64_t seconds);
// "YYYY-MM-DD" as the seconds of its first moment in UTC; nothing for another text or a day
// that does not exist.
std::optional<std::int64_t> ParseIsoDate(std::string_view text);

} // namespace tzm::history
