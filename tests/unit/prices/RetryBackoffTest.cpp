/*
 * Checks the wait after failed connections by feeding runs of pass results to a backoff object and
 * reading its wait after each.
 */
#include "prices/RetryBackoff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tzm
{
namespace
{

using namespace std::chrono_literals;

// A run of passes, each connected (C) or not (F), and the wait after each.
struct PassRun {
    const char* passes;
    // Needs one entry per character of passes, since the loop uses the same index for both.
    std::vector<std::chrono::seconds> waits;
};

TEST(RetryBackoff, DoublesFromOneSecondToAMinuteAndEndsWithAConnectedPass)
{
    const PassRun runs[] = {
        {"C", {0s}},
        {"F", {1s}},
        {"FFFFFFFFF", {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}},
        {"FFFC", {1s, 2s, 4s, 0s}},
        {"FFCF", {1s, 2s, 0s, 1s}},
        {"CCFC", {0s, 0s, 1s, 0s}},
    };
    for (const PassRun& run : runs) {
        // Each run starts from a new object, whose wait is zero. In "FFCF" the last wait is 1 and
        // not 4, because the connected pass ended the doubling.
        RetryBackoff backoff;
        EXPECT_EQ(backoff.Wait(), 0s);
        const std::string passes = run.passes;
        for (std::size_t i = 0; i < passes.size(); ++i) {
            if (passes[i] == 'F')
                backoff.ConnectFailed();
            else
                backoff.Connected();
            EXPECT_EQ(backoff.Wait(), run.waits[i]) << run.passes << " after pass " << i + 1;
        }
    }
}

} // namespace
} // namespace tzm
