/*
 * Checks how an end time and a current time become a text for the time left, and how a local clock
 * reading is corrected by a skew. Both functions work in signed 64-bit seconds and are tried at
 * the ends of that range. The last test chains them, passing the result of ServiceNow as the
 * current time of FormatTimeLeft.
 */
#include "snipes/TimeLeft.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace tzm
{
namespace
{

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct TimeLeftCase {
    std::int64_t secondsLeft;
    const char* text;
};

class FormatTimeLeftTable : public ::testing::TestWithParam<TimeLeftCase>
{
};

TEST_P(FormatTimeLeftTable, FormatsTheLargestUnitPresent)
{
    constexpr std::int64_t now = 1'700'000'000;
    EXPECT_EQ(FormatTimeLeft(now + GetParam().secondsLeft, now), GetParam().text);
}

// The rows sit on both sides of each unit boundary. Once a unit is present, the smaller ones
// follow even when zero: 90061 is 86400 + 3600 + 60 + 1. An end equal to now is still "0 seconds";
// one second later it is "ENDED".
INSTANTIATE_TEST_SUITE_P(
    Units, FormatTimeLeftTable,
    ::testing::Values(TimeLeftCase{-1, "ENDED"}, TimeLeftCase{-100000, "ENDED"},
                      TimeLeftCase{0, "0 seconds"}, TimeLeftCase{1, "1 seconds"},
                      TimeLeftCase{59, "59 seconds"}, TimeLeftCase{60, "1 m, 0 s"},
                      TimeLeftCase{3599, "59 m, 59 s"}, TimeLeftCase{3600, "1 h, 0 m, 0 s"},
                      TimeLeftCase{3661, "1 h, 1 m, 1 s"}, TimeLeftCase{86399, "23 h, 59 m, 59 s"},
                      TimeLeftCase{86400, "1 d, 0 h, 0 m, 0 s"},
                      TimeLeftCase{90061, "1 d, 1 h, 1 m, 1 s"},
                      TimeLeftCase{86400 * 400 + 59, "400 d, 0 h, 0 m, 59 s"}));

TEST(FormatTimeLeft, ExtremeValuesDoNotOverflow)
{
    // The difference is 2^64 - 1, too large for a signed 64-bit value. It splits into
    // 213503982334601 days and 25215 seconds, which is 7 hours and 15 seconds.
    EXPECT_EQ(FormatTimeLeft(kMax, kMin), "213503982334601 d, 7 h, 0 m, 15 s");
    EXPECT_EQ(FormatTimeLeft(kMin, kMax), "ENDED");
    EXPECT_EQ(FormatTimeLeft(kMin, kMin), "0 seconds");
    EXPECT_EQ(FormatTimeLeft(kMax, kMax - 61), "1 m, 1 s");
    EXPECT_EQ(FormatTimeLeft(kMin + 5, kMin), "5 seconds");
    EXPECT_EQ(FormatTimeLeft(-10, -70), "1 m, 0 s");
}

TEST(ServiceNow, SubtractsTheSkew)
{
    EXPECT_EQ(ServiceNow(1000, 0), 1000);
    EXPECT_EQ(ServiceNow(1000, 10), 990);
    EXPECT_EQ(ServiceNow(1000, -10), 1010);
    // kMin - 1 and kMax + 1 do not exist in this type, so the result stays at the limit instead of
    // wrapping round.
    EXPECT_EQ(ServiceNow(kMin, 1), kMin);
    EXPECT_EQ(ServiceNow(kMax, -1), kMax);
    EXPECT_EQ(ServiceNow(kMin + 1, 1), kMin);
}

TEST(ServiceNow, LocalClockAheadShortensTheTimeLeft)
{
    // Local clock 10 s ahead of the service: an end 100 s after local time is 110 s away.
    constexpr std::int64_t local = 1'700'000'000;
    EXPECT_EQ(FormatTimeLeft(local + 100, ServiceNow(local, 10)), "1 m, 50 s");
}

} // namespace
} // namespace tzm
