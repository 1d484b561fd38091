/*
 * Times ParseListing over two generated server answers, and separately the building of the
 * MirrorIndex from the second answer alone. MakeAnswers derives every field from the row number,
 * so each run meets the same bytes, and both benchmarks call it before their timed loop. The row
 * count is the benchmark argument, registered as tzm::kMaxSnipeRows.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "snipes/ListingParser.h"

namespace
{

constexpr const char* kSep = "|#!#|";
constexpr std::int64_t kNow = 1'700'000'000;

// The separator goes before the field, so a row starts with one; MakeAnswers adds a last one and a
// newline to close the row.
void AddField(std::string& answer, const std::string& field)
{
    answer += kSep;
    answer += field;
}

// A full listing in the service's layout: every snipe on both servers, a third of them grouped,
// titles and comments of typical length.
struct Answers {
    std::string main;
    std::string mirror;
};

Answers MakeAnswers(std::size_t count)
{
    Answers answers{"OK MAIN LISTED\n", "OK MIRROR LISTED\n"};
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id = std::to_string(110000000000 + i * 7919);
        // Ends are 97 seconds apart from kNow + 60 on: row 0 ends at 1700000060, row 2 at
        // 1700000254. None lies before the kNow handed to the parser, not even in rows marked as
        // ended.
        const std::string end = std::to_string(kNow + 60 + static_cast<std::int64_t>(i) * 97);
        AddField(answers.main, id);
        AddField(answers.main, end);
        AddField(answers.main, std::to_string(i % 500) + ".50");
        AddField(answers.main, "250.00");
        AddField(answers.main, i % 5 == 0 ? "Y" : "N");
        AddField(answers.main, i % 5 == 0 ? "ENDED - WON" : "");
        AddField(answers.main, "Vintage brass telescope with tripod and case, lot " + id);
        // Row 3 gets "4/1", row 9 "10/1", and row 4, not divisible by three, "0".
        AddField(answers.main, i % 3 == 0 ? std::to_string(i % 10 + 1) + "/1" : "0");
        AddField(answers.main, "x");
        AddField(answers.main, "8");
        AddField(answers.main, "remember to check postage to the island");
        answers.main += kSep;
        answers.main += "\n";

        AddField(answers.mirror, id);
        AddField(answers.mirror, end);
        AddField(answers.mirror, "12.50");
        // Sevenths here against fifths in the main answer, so the two disagree on many rows; row
        // 35 is won on one and lost on the other.
        AddField(answers.mirror, i % 7 == 0 ? "Y" : "N");
        AddField(answers.mirror, i % 7 == 0 ? "ENDED - LOST" : "");
        AddField(answers.mirror, "a");
        AddField(answers.mirror, "b");
        AddField(answers.mirror, "c");
        AddField(answers.mirror, "6");
        answers.mirror += kSep;
        answers.mirror += "\n";
    }
    return answers;
}

void BM_ParseListing(benchmark::State& state)
{
    const Answers answers = MakeAnswers(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        tzm::ListingResult result = tzm::ParseListing(answers.main, answers.mirror, true, kNow);
        benchmark::DoNotOptimize(result);
        // A parser that dropped rows would look faster, so a wrong count voids the run.
        if (result.rows.size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("rows lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(answers.main.size() + answers.mirror.size()));
}

void BM_MirrorIndex(benchmark::State& state)
{
    const Answers answers = MakeAnswers(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> ids;
    // Must repeat the id formula of MakeAnswers, or the index would be asked for ids the answer
    // doesn't hold.
    for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(0)); ++i)
        ids.push_back(std::to_string(110000000000 + i * 7919));
    // The views point into the strings of ids, so they are taken only once it is complete: a later
    // push_back could move the strings and leave them dangling.
    const std::vector<std::string_view> wanted(ids.begin(), ids.end());
    for (auto _ : state) {
        tzm::MirrorIndex index(answers.mirror, wanted);
        benchmark::DoNotOptimize(index);
    }
}

} // namespace

BENCHMARK(BM_ParseListing)
    ->Arg(tzm::kMaxSnipeRows)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                            // Gets one value per repetition, fifteen here, so the range is not
                            // empty when the iterator is dereferenced.
                            return *std::max_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MirrorIndex)
    ->Arg(tzm::kMaxSnipeRows)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
