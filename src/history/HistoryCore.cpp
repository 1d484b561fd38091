/*
 * Decides how a finished snipe ended and holds the text, money and date conversions this needs.
 * DecideOutcome first asks IsFinished, then takes the price chosen by FinalPriceText and turns it
 * and the max bid into hundredths with AmountCents. The main status is weighed first, then the
 * time the snipe left the list, then the two amounts. The functions keep no state between calls:
 * the snipe and the current time come in as arguments, and a value that cannot be read comes back
 * as an empty optional.
 */
#include "history/HistoryCore.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace tzm::history
{
namespace
{

// Compared by exact bytes and case. kCancelled is also accepted as the beginning of a longer
// status; the others must match whole.
constexpr std::string_view kScheduled = "SCHEDULED";
constexpr std::string_view kWon = "WON";
constexpr std::string_view kGroupWon = "NOT BID - GROUP WON";
constexpr std::string_view kCancelled = "CANCELLED";
constexpr std::string_view kOutbid = "OUTBID";

// Compares character codes directly, so Latin-1 bytes above 0x7F, which may be negative as char,
// are simply not digits and no locale plays a part.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of a shorter text, which then compares unequal instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

bool HasFinalStatus(const SnipeState& snipe)
{
    // An empty status means the service has said nothing yet, so it counts like a scheduled one.
    return !snipe.statusMain.empty() && snipe.statusMain != kScheduled;
}

// A status text the outcome rules do not name is kept whole in the reason.
std::string UnnamedStatusNote(const std::string& status)
{
    if (status == kOutbid)
        return {};
    return " (status \"" + status + "\")";
}

// Used for snipes that were not won. Final 1200 and max 1000 give "ended at 12.00, above your max
// of 10.00"; an equal or lower final price adds the remark that the bid may not have been placed.
std::string PriceComparison(std::int64_t finalCents, std::int64_t maxCents)
{
    if (finalCents > maxCents)
        return "ended at " + CentsText(finalCents) + ", above your max of " + CentsText(maxCents);
    const char* relation = finalCents == maxCents ? ", at your max of " : ", below your max of ";
    return "ended at " + CentsText(finalCents) + relation + CentsText(maxCents) +
           ", and not won: the bid may not have been placed";
}

std::string GoneText(GoneHow how)
{
    switch (how) {
    case GoneHow::DeletedHere:
        return "deleted here";
    case GoneHow::Purged:
        return "purged";
    case GoneHow::Elsewhere:
    case GoneHow::None:
        break;
    }
    return "deleted elsewhere";
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day is the last day of its year and January and
    // February belong to the year before. For 2024-02-29 that gives y 2023, day of year 365 and
    // the result 19782.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero; taking off 399 first makes it round down for negative years,
    // which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The -3 is converted to unsigned and wraps, but the sum wraps back: March gives 0 and
    // January, with 9 added, gives 10.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to
    // 1970-01-01, which therefore gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Undoes DaysFromCivil step by step. Day 0 becomes 719468, era 4 and day 135080 of it, then year
// 369 of the era, day 306 and month index 10, which is 1970-01-01 once January moves to the next
// year.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 does not run into the next
    // year at the end of a leap year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
}

// A leading amount with digit grouping, in hundredths: "1,250.00" is 125000 and "1.234,56"
// 123456. When both "." and "," occur the last one is the decimal mark; a separator that occurs
// once and is followed by exactly three digits groups (except after a lone "0"), one that
// occurs more than once always groups. The third decimal rounds.
std::optional<std::int64_t> ReadCents(std::string_view text)
{
    // The text must begin with a digit: with none the result would be 0 and not an empty optional,
    // which is why AmountCents looks for a digit first. Whatever follows the run of digits and
    // separators is ignored.
    std::size_t end = 0;
    while (end < text.size() && (IsDigit(text[end]) || text[end] == '.' || text[end] == ','))
        ++end;
    const std::string_view number = text.substr(0, end);
    const std::size_t lastDot = number.rfind('.');
    const std::size_t lastComma = number.rfind(',');
    std::size_t decimal = std::string_view::npos;
    if (lastDot != std::string_view::npos && lastComma != std::string_view::npos) {
        decimal = std::max(lastDot, lastComma);
    } else if (lastDot != std::string_view::npos || lastComma != std::string_view::npos) {
        const std::size_t at = lastDot != std::string_view::npos ? lastDot : lastComma;
        const bool once = number.find(number[at]) == at;
        std::size_t digitsAfter = 0;
        while (at + 1 + digitsAfter < number.size() && IsDigit(number[at + 1 + digitsAfter]))
            ++digitsAfter;
        // So "1,250" is 1250.00 and "1,250,000" a whole number, while "41,00" and "0.125" have a
        // decimal mark. With grouping, decimal stays npos and the digits all count as whole.
        const bool groups = !once || (digitsAfter == 3 && number.substr(0, at) != "0");
        if (!groups)
            decimal = at;
    }
    std::int64_t whole = 0;
    int wholeDigits = 0;
    int fraction[3] = {0, 0, 0};
    int fractionDigits = 0;
    for (std::size_t i = 0; i < number.size(); ++i) {
        if (!IsDigit(number[i]))
            continue;
        const int digit = number[i] - '0';
        if (decimal != std::string_view::npos && i > decimal) {
            if (fractionDigits < 3)
                fraction[fractionDigits++] = digit;
            continue;
        }
        // Thirteen digits times 100 stay far inside 64 bits, so neither the loop nor the return
        // can overflow. Leading zeros count toward the limit.
        if (++wholeDigits > 13)
            return std::nullopt; // no price comes near
        whole = whole * 10 + digit;
    }
    // Rounding up is a plain addition and carries into the whole part: "1,234.995" gives 123400 +
    // 99 + 1 = 123500. Digits after the third were dropped.
    return whole * 100 + fraction[0] * 10 + fraction[1] + (fraction[2] >= 5 ? 1 : 0);
}

// Where the amount of a price text begins: its first digit outside a character reference
// ("&#163;41.00" begins at "41"); the text's size when there is none.
std::size_t AmountStart(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && !IsDigit(text[i])) {
        if (text[i] == '&') {
            const std::size_t end = text.find(';', i);
            // An "&" with no ";" within 8 characters is taken as ordinary text, and the scan goes
            // on with the next character.
            if (end != std::string_view::npos && end - i <= 8) {
                i = end + 1;
                continue;
            }
        }
        ++i;
    }
    return i;
}

} // namespace

// The cases are listed without a default, so a compiler that checks switches can point out a new
// enumerator. A value outside the enumeration also reads "unknown".
std::string_view OutcomeToken(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Won:
        return "won";
    case Outcome::Lost:
        return "lost";
    case Outcome::Suspicious:
        return "suspicious";
    case Outcome::Group:
        return "group";
    case Outcome::Cancelled:
        return "cancelled";
    case Outcome::Deleted:
        return "deleted";
    case Outcome::Unknown:
        break;
    }
    return "unknown";
}

// Searches through OutcomeToken, so each token is spelled in one place, but a new outcome must be
// added to this list to be found. An unrecognized token gives nothing, which differs from
// Outcome::Unknown.
std::optional<Outcome> OutcomeFromToken(std::string_view token)
{
    for (Outcome outcome : {Outcome::Won, Outcome::Lost, Outcome::Suspicious, Outcome::Group,
                            Outcome::Cancelled, Outcome::Deleted, Outcome::Unknown}) {
        if (OutcomeToken(outcome) == token)
            return outcome;
    }
    return std::nullopt;
}

bool IsFinished(const SnipeState& snipe, std::int64_t now)
{
    if (snipe.gone != GoneHow::None)
        return true;
    // The comparison is strict: at the very second of its end a listed snipe is still unfinished,
    // whatever its status.
    return now > snipe.endTime && HasFinalStatus(snipe);
}

std::string FinalPriceText(const SnipeState& snipe)
{
    const bool reading = AmountCents(snipe.price).has_value();
    const bool listed = AmountCents(snipe.serviceBid).has_value();
    // A text without an amount loses to one that has it, however new it is. With both readable, a
    // price read at 100 beats a bid from 90 or 100, but not one from 101.
    if (reading && (!listed || snipe.priceAt >= snipe.serviceBidAt))
        return snipe.price;
    return listed ? snipe.serviceBid : std::string();
}

std::optional<OutcomeDecision> DecideOutcome(const SnipeState& snipe, std::int64_t now)
{
    // Past this point the snipe either has a final status after its end or is gone from the list.
    if (!IsFinished(snipe, now))
        return std::nullopt;
    OutcomeDecision decision;
    const std::string finalText = FinalPriceText(snipe);
    decision.finalCents = AmountCents(finalText);
    decision.maxCents = AmountCents(snipe.maxBid);
    // The currency is read from the same text as the amount, so the two cannot come from different
    // sources.
    if (decision.finalCents)
        decision.currency = CurrencyOf(finalText);
    const std::string& status = snipe.statusMain;

    if (HasFinalStatus(snipe)) {
        if (status == kWon) {
            decision.outcome = Outcome::Won;
            if (!decision.finalCents) {
                decision.reason = "won; no final price was read";
            } else if (!decision.maxCents) {
                decision.reason = "won at " + CentsText(*decision.finalCents);
            } else {
                // Max 1000 and final 600 save 400, shown as "4.00". The difference is negative if
                // the price read lies above the max.
                decision.savedCents = *decision.maxCents - *decision.finalCents;
                decision.reason = "won at " + CentsText(*decision.finalCents) +
                                  " with your max of " + CentsText(*decision.maxCents) +
                                  ": saved " + CentsText(*decision.savedCents);
            }
            return decision;
        }
        if (status == kGroupWon) {
            decision.outcome = Outcome::Group;
            decision.reason = "not bid because another snipe of its group won";
            return decision;
        }
        // Matched as a prefix, unlike the statuses above; a longer text is quoted in the reason so
        // that its extra words are kept.
        if (StartsWith(status, kCancelled)) {
            decision.outcome = Outcome::Cancelled;
            decision.reason = "cancelled (listing removed)";
            if (status != kCancelled)
                decision.reason += " (status \"" + status + "\")";
            return decision;
        }
        // What remains is OUTBID or a status not named here. Both need the two amounts, and the
        // checks after this block dereference them.
        if (!decision.finalCents || !decision.maxCents) {
            decision.outcome = Outcome::Unknown;
            decision.reason =
                "status \"" + status + "\", but " +
                (decision.finalCents ? "the max bid \"" + snipe.maxBid + "\" holds no amount"
                                     : std::string("no final price was read"));
            return decision;
        }
        // An equal price counts as suspicious, not lost: 1000 against a max of 1000 was not above
        // it.
        decision.outcome =
            *decision.finalCents > *decision.maxCents ? Outcome::Lost : Outcome::Suspicious;
        decision.reason =
            PriceComparison(*decision.finalCents, *decision.maxCents) + UnnamedStatusNote(status);
        return decision;
    }

    // No final status: gone before its end, or ended with nothing from the service.
    if (snipe.gone != GoneHow::None && snipe.goneAt <= snipe.endTime) {
        // Leaving in the very second of the end counts as before it.
        decision.outcome = Outcome::Deleted;
        decision.reason = GoneText(snipe.gone) + " before the end";
        return decision;
    }
    // Without a final status just a gone snipe is finished, so this one left the list after its
    // end. A price at or below the max proves nothing here and falls through to Unknown.
    if (decision.finalCents && decision.maxCents && *decision.finalCents > *decision.maxCents) {
        // Whatever the service would have said, no bid within the max wins above it.
        decision.outcome = Outcome::Lost;
        decision.reason = PriceComparison(*decision.finalCents, *decision.maxCents);
        return decision;
    }
    decision.outcome = Outcome::Unknown;
    decision.reason = "ended while the program was not running and nothing settles it: no final "
                      "status from the service";
    if (!decision.finalCents)
        decision.reason += " and no final price read";
    else if (!decision.maxCents)
        decision.reason += " and no amount in the max bid";
    return decision;
}

// Reads the first amount in the text: in "US $1,250.00" the digits start at index 4 and give
// 125000.
std::optional<std::int64_t> AmountCents(std::string_view text)
{
    const std::size_t i = AmountStart(text);
    if (i == text.size())
        return std::nullopt;
    return ReadCents(text.substr(i));
}

std::string CentsText(std::int64_t cents)
{
    const bool negative = cents < 0;
    // Negating as unsigned is defined even for the smallest 64-bit value, whose positive
    // counterpart does not fit in the signed type. -150 becomes 150 and then "-1.50".
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    char fraction[3];
    std::snprintf(fraction, sizeof fraction, "%02u", static_cast<unsigned>(magnitude % 100));
    return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." + fraction;
}

// The tests run from the narrow to the general: "AU $" and "C $" also contain "$" and would come
// out as USD if that were asked first.
std::optional<std::string> CurrencyOf(std::string_view text)
{
    const std::size_t digit = AmountStart(text);
    const std::string_view before = text.substr(0, digit);
    const auto has = [before](std::string_view part) {
        return before.find(part) != std::string_view::npos;
    };
    if (has("AU") && has("$"))
        return std::string("AUD");
    if (has("C $") || has("C$"))
        return std::string("CAD");
    if (has("$"))
        return std::string("USD");
    if (has("EUR"))
        return std::string("EUR");
    // The byte 0xA3 is the Latin-1 pound sign. The reference forms are found because AmountStart
    // skips over them, which leaves them in the part before the amount.
    if (has("\xA3") || has("&#163;") || has("&pound;"))
        return std::string("GBP");
    // A three-letter code standing alone before or after the amount ("CHF 41.00", "41,00 PLN").
    const auto code = [](std::string_view part) -> std::optional<std::string> {
        // Adding 3 to i, instead of taking 3 from the size, keeps texts shorter than three
        // characters from wrapping the unsigned size. A run of four capitals gives no code, since
        // a neighbouring capital rules each triple out.
        for (std::size_t i = 0; i + 3 <= part.size(); ++i) {
            const bool alone = (i == 0 || !IsUpper(part[i - 1])) &&
                               (i + 3 == part.size() || !IsUpper(part[i + 3]));
            if (alone && IsUpper(part[i]) && IsUpper(part[i + 1]) && IsUpper(part[i + 2]))
                return std::string(part.substr(i, 3));
        }
        return std::nullopt;
    };
    if (auto found = code(before))
        return found;
    // With no digit in the text, digit equals its size and this searches an empty part.
    return code(text.substr(digit));
}

std::string IsoUtc(std::int64_t seconds)
{
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need the day rounded down: -1 becomes
    // day -1 with 86399 seconds left, 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<long long>(year), month, day, static_cast<int>(rest / 3600),
                  static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60));
    return text;
}

std::optional<std::int64_t> ParseIsoDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // The digits are checked before number runs, since it subtracts '0' without looking.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!IsDigit(text[i]))
            return std::nullopt;
    }
    const auto number = [text](std::size_t from, std::size_t count) {
        unsigned value = 0;
        for (std::size_t i = from; i < from + count; ++i)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        return value;
    };
    const unsigned year = number(0, 4);
    const unsigned month = number(5, 2);
    const unsigned day = number(8, 2);
    // Has to come before the table lookup, where month - 1 is the index.
    if (month < 1 || month > 12 || day < 1)
        return std::nullopt;
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February has 29 days in 2024 and 2000 but 28 in 2023 and 2100, so 2023-02-29 gives nothing.
    const unsigned most = month == 2 && leap ? 29 : kDays[month - 1];
    if (day > most)
        return std::nullopt;
    return DaysFromCivil(year, month, day) * 86400;
}

std::optional<std::int64_t> KeepCutoff(std::int64_t now, int months)
{
    if (months <= 0)
        return std::nullopt;
    const std::time_t seconds = static_cast<std::time_t>(now);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // Counting in whole months lets the subtraction cross a year: March 2026 is 126 * 12 + 2 =
    // 1514, and one month less, 1513, splits into year 126 and month 1, February.
    const int total = parts.tm_year * 12 + parts.tm_mon - months;
    parts.tm_year = total / 12;
    parts.tm_mon = total % 12;
    // The 31st of a month that has fewer days falls back to its last day.
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = parts.tm_year + 1900;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = kDays[parts.tm_mon] + (parts.tm_mon == 1 && leap ? 1 : 0);
    // Without this, timegm would carry the surplus days into the next month. One month before
    // 2026-03-31 is 2026-02-28, at the same time of day.
    if (parts.tm_mday > last)
        parts.tm_mday = last;
    // Reads the fields as UTC to match gmtime_r; mktime would shift the result by the local zone.
    return static_cast<std::int64_t>(timegm(&parts));
}

} // namespace tzm::history
