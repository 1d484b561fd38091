/*
 * Pins down the decisions behind the snipe history: how a finished snipe is judged, which price
 * counts as final, how price texts become cents, and how times become text and back. The larger
 * tests are tables whose rows are named in a failure by a trace or message. Where the present time
 * matters it is passed as an argument, so the results do not depend on the clock.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "history/HistoryCore.h"

namespace tzm::history
{
namespace
{

constexpr std::int64_t kEnd = 1'800'000'000;

struct OutcomeCase {
    const char* name;
    std::string statusMain;
    std::string maxBid;
    std::string price; // the price pass's reading
    std::string serviceBid;
    std::int64_t now;
    GoneHow gone;
    // Weighed against the end time: gone before it means deleted, gone after it still gets an
    // outcome from status and price. 0 in the rows that are not gone.
    std::int64_t goneAt;
    std::optional<Outcome> outcome; // nothing: not finished
    std::string reason;
    std::optional<std::int64_t> saved;
};

TEST(HistoryOutcome, DecidesFromStatusFirstThenPrices)
{
    const std::int64_t after = kEnd + 60;
    // Before the end there is no outcome, even with status WON, unless the snipe was deleted;
    // after it there is none while the status is not final and the snipe is still there. A win
    // needs no price, but saves 4000 - 3400 = 600 cents when one is known. For OUTBID only a price
    // strictly above the max is a loss: 41.00 against 40.00 is lost, 40.00 is suspicious. If the
    // snipe vanished after the end without a final status, a price below the max leaves the
    // outcome unknown.
    const OutcomeCase cases[] = {
        {"scheduled and running", "SCHEDULED", "40.00", "30.00", "", kEnd - 10, GoneHow::None, 0,
         std::nullopt, "", std::nullopt},
        {"ended but status not final yet", "SCHEDULED", "40.00", "50.00", "", after, GoneHow::None,
         0, std::nullopt, "", std::nullopt},
        {"ended with no status", "", "40.00", "30.00", "", after, GoneHow::None, 0, std::nullopt,
         "", std::nullopt},
        {"final status before the end time", "WON", "40.00", "34.00", "", kEnd - 5, GoneHow::None,
         0, std::nullopt, "", std::nullopt},
        {"won", "WON", "40.00", "US $34.00", "", after, GoneHow::None, 0, Outcome::Won,
         "won at 34.00 with your max of 40.00: saved 6.00", 600},
        {"won without a price", "WON", "40.00", "", "", after, GoneHow::None, 0, Outcome::Won,
         "won; no final price was read", std::nullopt},
        {"group won", "NOT BID - GROUP WON", "40.00", "50.00", "", after, GoneHow::None, 0,
         Outcome::Group, "not bid because another snipe of its group won", std::nullopt},
        {"cancelled", "CANCELLED", "40.00", "", "", after, GoneHow::None, 0, Outcome::Cancelled,
         "cancelled (listing removed)", std::nullopt},
        {"cancelled with more words", "CANCELLED - ENDED BY SELLER", "40.00", "", "", after,
         GoneHow::None, 0, Outcome::Cancelled,
         "cancelled (listing removed) (status \"CANCELLED - ENDED BY SELLER\")", std::nullopt},
        {"outbid above the max", "OUTBID", "40.00", "41.00", "", after, GoneHow::None, 0,
         Outcome::Lost, "ended at 41.00, above your max of 40.00", std::nullopt},
        {"outbid below the max", "OUTBID", "46.77", "37.00", "", after, GoneHow::None, 0,
         Outcome::Suspicious,
         "ended at 37.00, below your max of 46.77, and not won: the bid may not have been "
         "placed",
         std::nullopt},
        {"outbid at the max", "OUTBID", "40.00", "40.00", "", after, GoneHow::None, 0,
         Outcome::Suspicious,
         "ended at 40.00, at your max of 40.00, and not won: the bid may not have been placed",
         std::nullopt},
        {"grouped thousands", "OUTBID", "1,200.00", "EUR 1.250,00", "", after, GoneHow::None, 0,
         Outcome::Lost, "ended at 1250.00, above your max of 1200.00", std::nullopt},
        {"a text never seen before is kept whole", "ENDED - RESERVE NOT MET", "40.00", "30.00", "",
         after, GoneHow::None, 0, Outcome::Suspicious,
         "ended at 30.00, below your max of 40.00, and not won: the bid may not have been "
         "placed (status \"ENDED - RESERVE NOT MET\")",
         std::nullopt},
        {"outbid without a price", "OUTBID", "40.00", "N/A", "", after, GoneHow::None, 0,
         Outcome::Unknown, "status \"OUTBID\", but no final price was read", std::nullopt},
        {"outbid with a max bid that is no amount", "OUTBID", "lots", "41.00", "", after,
         GoneHow::None, 0, Outcome::Unknown,
         "status \"OUTBID\", but the max bid \"lots\" holds no amount", std::nullopt},
        {"the listing's high bid when no page was read", "OUTBID", "40.00", "", "45.00", after,
         GoneHow::None, 0, Outcome::Lost, "ended at 45.00, above your max of 40.00", std::nullopt},
        {"deleted here before the end", "SCHEDULED", "40.00", "30.00", "", after,
         GoneHow::DeletedHere, kEnd - 100, Outcome::Deleted, "deleted here before the end",
         std::nullopt},
        {"deleted elsewhere before the end", "SCHEDULED", "40.00", "30.00", "", kEnd - 50,
         GoneHow::Elsewhere, kEnd - 100, Outcome::Deleted, "deleted elsewhere before the end",
         std::nullopt},
        {"purged after a win decides by the status", "WON", "40.00", "39.50", "", after,
         GoneHow::Purged, after, Outcome::Won, "won at 39.50 with your max of 40.00: saved 0.50",
         50},
        {"gone after the end without a status, above the max", "SCHEDULED", "40.00", "52.00", "",
         after, GoneHow::Elsewhere, after, Outcome::Lost, "ended at 52.00, above your max of 40.00",
         std::nullopt},
        {"gone after the end without a status or price", "SCHEDULED", "40.00", "", "", after,
         GoneHow::Elsewhere, after, Outcome::Unknown,
         "ended while the program was not running and nothing settles it: no final status from "
         "the service and no final price read",
         std::nullopt},
        {"gone after the end below the max", "", "40.00", "30.00", "", after, GoneHow::Purged,
         after, Outcome::Unknown,
         "ended while the program was not running and nothing settles it: no final status from "
         "the service",
         std::nullopt},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SnipeState snipe;
        snipe.itemId = "1001";
        snipe.endTime = kEnd;
        snipe.statusMain = c.statusMain;
        snipe.maxBid = c.maxBid;
        snipe.price = c.price;
        // Later than serviceBidAt, 30 against 600 seconds before the end, so the page's reading
        // wins where it holds an amount. The 45.00 of the high-bid row counts because its price is
        // empty.
        snipe.priceAt = kEnd - 30;
        snipe.serviceBid = c.serviceBid;
        snipe.serviceBidAt = kEnd - 600;
        snipe.gone = c.gone;
        snipe.goneAt = c.goneAt;
        const std::optional<OutcomeDecision> decided = DecideOutcome(snipe, c.now);
        // Has to stop on a mismatch: both optionals are dereferenced below, and testing decided
        // alone covers both only if they agree.
        ASSERT_EQ(decided.has_value(), c.outcome.has_value());
        // IsFinished has to agree with DecideOutcome in each row, so that neither can be changed
        // alone.
        EXPECT_EQ(IsFinished(snipe, c.now), c.outcome.has_value());
        if (!decided)
            continue;
        EXPECT_EQ(OutcomeToken(decided->outcome), OutcomeToken(*c.outcome));
        EXPECT_EQ(decided->reason, c.reason);
        EXPECT_EQ(decided->savedCents, c.saved);
    }
}

TEST(HistoryOutcome, FinalPriceIsTheNewerOfReadingAndListing)
{
    SnipeState snipe;
    snipe.price = "US $35.00";
    snipe.priceAt = 100;
    snipe.serviceBid = "41.00";
    snipe.serviceBidAt = 200;
    EXPECT_EQ(FinalPriceText(snipe), "41.00");
    // On equal times the reading wins over the listing.
    snipe.priceAt = 200;
    EXPECT_EQ(FinalPriceText(snipe), "US $35.00");
    // A reading that holds no amount gives way to the listing's bid; with that gone too the result
    // is empty.
    snipe.price = "N/A";
    EXPECT_EQ(FinalPriceText(snipe), "41.00");
    snipe.serviceBid.clear();
    EXPECT_EQ(FinalPriceText(snipe), "");
}

TEST(HistoryOutcome, TokensRoundTrip)
{
    for (const char* token :
         {"won", "lost", "suspicious", "group", "cancelled", "deleted", "unknown"}) {
        const std::optional<Outcome> outcome = OutcomeFromToken(token);
        ASSERT_TRUE(outcome) << token;
        EXPECT_EQ(OutcomeToken(*outcome), token);
    }
    // The match is exact in case, and an empty text is no outcome.
    EXPECT_FALSE(OutcomeFromToken("WON"));
    EXPECT_FALSE(OutcomeFromToken(""));
}

TEST(HistoryAmounts, ReadsPriceTexts)
{
    // Of two different separators the last is the decimal one: 1.234,56 is 123456 cents. A single
    // separator before three digits groups thousands, so 12.345 is 1234500 cents, but not after a
    // lone zero, so 0.500 is 50. Further decimals are rounded: 12.3456,785 reads as 123456.785 and
    // gives 12345679. Twenty nines do not fit 64 bits and give nothing. The pound byte has a
    // literal of its own because \xA3 would otherwise take in the hex digits that follow.
    const struct {
        const char* text;
        std::optional<std::int64_t> cents;
        std::optional<std::string> currency;
    } cases[] = {
        {"40", 4000, std::nullopt},
        {"40.00", 4000, std::nullopt},
        {"US $1,250.00", 125000, "USD"},
        {"US</font> $12.50", 1250, "USD"},
        {"EUR 1.234,56", 123456, "EUR"},
        {"&#163;41.00", 4100, "GBP"},
        {"\xA3"
         "41.00",
         4100, "GBP"},
        {"AU $7.05", 705, "AUD"},
        {"C $7.05", 705, "CAD"},
        {"CHF 12.00", 1200, "CHF"},
        {"41,00 PLN", 4100, "PLN"},
        {"0.500", 50, std::nullopt},
        {"1,250,000", 125000000, std::nullopt},
        {"12.345", 1234500, std::nullopt},
        {"12.3456,785", 12345679, std::nullopt},
        {"N/A", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AmountCents(c.text), c.cents);
        if (c.cents) {
            EXPECT_EQ(CurrencyOf(c.text), c.currency);
        }
    }
    EXPECT_EQ(CentsText(600), "6.00");
    EXPECT_EQ(CentsText(5), "0.05");
    // The sign has to be handled apart: plain division and remainder of -150 by 100 would give -1
    // and -50.
    EXPECT_EQ(CentsText(-150), "-1.50");
    EXPECT_EQ(CentsText(123456), "1234.56");
}

TEST(HistoryTimes, IsoTextsAndDates)
{
    EXPECT_EQ(IsoUtc(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(IsoUtc(1'800'000'000), "2027-01-15T08:00:00Z");
    EXPECT_EQ(IsoUtc(951'782'400), "2000-02-29T00:00:00Z");
    // Times before 1970 have to round down to the day: -1 is the last second of 1969, not a
    // negative time of day.
    EXPECT_EQ(IsoUtc(-1), "1969-12-31T23:59:59Z");
    EXPECT_EQ(ParseIsoDate("2000-02-29"), 951'782'400);
    EXPECT_EQ(ParseIsoDate("1970-01-01"), 0);
    // Days the calendar lacks, such as 29 February in a common year, and texts of the wrong shape
    // are refused, not carried over into a neighbouring date.
    for (const char* bad : {"2001-02-29", "2026-13-01", "2026-00-10", "2026-1-01", "26-01-01x",
                            "2026-01-32", "", "2026/01/01"})
        EXPECT_FALSE(ParseIsoDate(bad)) << bad;
}

TEST(HistoryTimes, KeepCutoffGoesBackCalendarMonths)
{
    struct Case {
        const char* now;
        int months;
        const char* cutoff; // empty: kept always
    };
    // The day is cut down to the target month's last one: six months before 31 August is 28
    // February in 2026 and 29 February in 2028. The time of day stays. Zero or negative months
    // mean no cutoff.
    const Case cases[] = {
        {"2027-01-15T08:00:00Z", 6, "2026-07-15T08:00:00Z"},
        {"2027-01-15T08:00:00Z", 12, "2026-01-15T08:00:00Z"},
        {"2027-01-15T08:00:00Z", 24, "2025-01-15T08:00:00Z"},
        {"2026-08-31T23:59:59Z", 6, "2026-02-28T23:59:59Z"}, // no 31 February
        {"2028-08-31T00:00:00Z", 6, "2028-02-29T00:00:00Z"}, // leap year
        {"2027-03-31T12:00:00Z", 1, "2027-02-28T12:00:00Z"},
        {"2027-01-15T08:00:00Z", 0, ""},
        {"2027-01-15T08:00:00Z", -6, ""},
    };
    for (const Case& c : cases) {
        // The date plus the time of day.
        const auto day = ParseIsoDate(std::string(c.now).substr(0, 10));
        ASSERT_TRUE(day) << c.now;
        // Fixed positions in "2027-01-15T08:00:00Z": hours at 11, minutes at 14, seconds at 17.
        // Here they add 8 * 3600 = 28800 to the start of the day.
        const int hours = std::stoi(std::string(c.now).substr(11, 2));
        const int minutes = std::stoi(std::string(c.now).substr(14, 2));
        const int seconds = std::stoi(std::string(c.now).substr(17, 2));
        const std::int64_t now = *day + hours * 3600 + minutes * 60 + seconds;
        // Proves the hand-made sum before KeepCutoff is judged by it.
        ASSERT_EQ(IsoUtc(now), c.now);
        const std::optional<std::int64_t> cutoff = KeepCutoff(now, c.months);
        EXPECT_EQ(cutoff ? IsoUtc(*cutoff) : std::string(), c.cutoff) << c.now << " " << c.months;
    }
}

} // namespace
} // namespace tzm::history
