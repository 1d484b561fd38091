/*
 * Checks the rule that decides whether a pass over price rows is due, given the present time and
 * the time of the last pass. Small builders make rows relative to a fixed present, and one table
 * sets them against elapsed times on either side of the thresholds. Each case is a single call and
 * shares no state with the others.
 */
#include "prices/DueCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tzm
{
namespace
{

constexpr std::int32_t kNow = 1'700'000'000;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

DueRow Ends(std::int32_t endTime)
{
    return {false, true, endTime};
}
DueRow EndsIn(std::int32_t left)
{
    // The sum is signed 32-bit, so left may be at most 447'483'647 here. Cases at the ends of the
    // range give an absolute time to Ends instead.
    return Ends(kNow + left);
}
DueRow NoBid(std::int32_t left)
{
    return {true, true, kNow + left};
}
DueRow NoEndTime()
{
    // The zero is a filler: with the second flag false the end value has no say, as the case with
    // kNow + 100 shows.
    return {false, false, 0};
}

// One due row is enough for the whole list: LaterRowDue is true only because its last row ends in
// 150 seconds.
struct DueCase {
    const char* name;
    bool variable;
    std::vector<DueRow> rows;
    std::int32_t now;
    std::int32_t last;
    bool due;
};

TEST(IsPassDue, Table)
{
    const std::int32_t longAgo = kNow - 100'000;
    // The wait depends on the time left. From -120 to 179 seconds a row is due at once, from 180
    // to 1799 after more than 60 seconds, from 1800 on after more than 300. So 600 left gives
    // false at 60 elapsed and true at 61. A last pass later than now counts as due. Time left
    // needs more than 32 bits: kMin - kMax would wrap to 1 and look like a row about to end.
    const std::vector<DueCase> cases = {
        {"FixedAlwaysDue", false, {EndsIn(-10'000)}, kNow, kNow, true},
        {"FixedWithoutRows", false, {}, kNow, kNow, true},
        {"VariableWithoutRows", true, {}, kNow, longAgo, false},
        {"EmptyHighBid", true, {NoBid(-10'000)}, kNow, kNow, true},
        {"EmptyHighBidWithoutEndTime", true, {{true, false, 0}}, kNow, kNow, true},
        {"NoEndTimeNeverDueByTime", true, {NoEndTime()}, kNow, longAgo, false},
        {"NoEndTimeIgnoresEndValue", true, {{false, false, kNow + 100}}, kNow, kNow, false},
        {"EndedLongAgo", true, {EndsIn(-121)}, kNow, longAgo, false},
        {"EndedTwoMinutesAgo", true, {EndsIn(-120)}, kNow, kNow, true},
        {"EndsNow", true, {EndsIn(0)}, kNow, kNow, true},
        {"EndsIn179", true, {EndsIn(179)}, kNow, kNow, true},
        {"EndsIn100EvenJustAfterPass", true, {EndsIn(100)}, kNow, kNow, true},
        {"EndsIn180Elapsed60", true, {EndsIn(180)}, kNow, kNow - 60, false},
        {"EndsIn180Elapsed61", true, {EndsIn(180)}, kNow, kNow - 61, true},
        {"TenMinutesElapsed45", true, {EndsIn(600)}, kNow, kNow - 45, false},
        {"TenMinutesElapsed60", true, {EndsIn(600)}, kNow, kNow - 60, false},
        {"TenMinutesElapsed61", true, {EndsIn(600)}, kNow, kNow - 61, true},
        {"EndsIn1799Elapsed61", true, {EndsIn(1799)}, kNow, kNow - 61, true},
        {"EndsIn1800Elapsed61", true, {EndsIn(1800)}, kNow, kNow - 61, false},
        {"EndsIn1800Elapsed300", true, {EndsIn(1800)}, kNow, kNow - 300, false},
        {"EndsIn1800Elapsed301", true, {EndsIn(1800)}, kNow, kNow - 301, true},
        {"TwoHoursElapsed300", true, {EndsIn(7200)}, kNow, kNow - 300, false},
        {"TwoHoursElapsed301", true, {EndsIn(7200)}, kNow, kNow - 301, true},
        {"ClockSteppedBackNear", true, {EndsIn(600)}, kNow, kNow + 1, true},
        {"ClockSteppedBackFar", true, {EndsIn(7200)}, kNow, kNow + 5, true},
        {"FirstCallAfterStart", true, {EndsIn(7200)}, kNow, 0, true},
        {"LaterRowDue",
         true,
         {EndsIn(-5000), EndsIn(7200), EndsIn(600), EndsIn(150)},
         kNow,
         kNow - 10,
         true},
        {"NoRowDue",
         true,
         {EndsIn(-5000), EndsIn(7200), EndsIn(600), NoEndTime()},
         kNow,
         kNow - 10,
         false},
        // 32-bit wrap of elapsed: INT32_MIN - INT32_MAX is 1.
        {"ElapsedWrapsToOne", true, {Ends(kMin + 7200)}, kMin, kMax, false},
        {"ElapsedWrapsToMax", true, {Ends(kMax)}, kMax, kMin, true},
        // Left is exact, not wrapped: these ends are far in the past or future.
        {"EndFarPastNoWrap", true, {Ends(kMin)}, kMax, kMax, false},
        {"EndFarFutureNoWrap", true, {Ends(kMax)}, kMin, kMin, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPassDue(c.variable, c.rows, c.now, c.last), c.due);
    }
}

} // namespace
} // namespace tzm
