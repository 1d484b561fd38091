// The GUI-thread side of a full listing: parse and merge of both answers as the sandbox writes
// them, applying 4,095 rows to the grid model under a table view, and one countdown tick.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "snipes/ListingParser.h"
#include "snipes/SnipeGridDelegate.h"
#include "snipes/SnipeGridModel.h"

namespace
{

constexpr const char* kSep = "|#!#|";
constexpr std::int64_t kNow = 1'700'000'000;
constexpr int kRows = static_cast<int>(tzm::kMaxSnipeRows);

QApplication& App()
{
    static int argc = 1;
    static char name[] = "grid_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own globals go first, and a late QApplication crashes.
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

std::string Record(const std::vector<std::string>& fields)
{
    std::string record = kSep;
    for (const std::string& field : fields) {
        record += field;
        record += kSep;
    }
    record += '\n';
    return record;
}

struct Answers {
    std::string main;
    std::string mirror;
};

// The sandbox's layout: every third snipe grouped (and so only on the main server), a few
// ended, titles and comments of typical length. salt varies the texts between listings.
Answers MakeAnswers(int count, int salt)
{
    Answers answers{"OK MAIN LISTED\n", "OK MIRROR LISTED\n"};
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(110000000000LL + i * 7919LL);
        const std::string end = std::to_string(kNow + 60 + i * 97LL + salt);
        const bool ended = i % 50 == 0;
        const std::string group = i % 3 == 0 ? std::to_string(i % 10 + 1) + "/1" : "0";
        answers.main +=
            Record({id, end, std::to_string(i % 500 + salt) + ".50", "250.00", ended ? "Y" : "N",
                    ended ? "WON" : "", "Vintage brass telescope with tripod and case, lot " + id,
                    group, "USD", "8", "remember to check postage " + std::to_string(salt)});
        if (group == "0")
            answers.mirror += Record({id, end, "250.00", ended ? "Y" : "N", ended ? "WON" : "",
                                      "Vintage brass telescope with tripod and case, lot " + id,
                                      group, "USD", "6"});
    }
    return answers;
}

void BM_ParseAndMerge(benchmark::State& state)
{
    const Answers answers = MakeAnswers(kRows, 0);
    for (auto _ : state) {
        tzm::ListingResult listing = tzm::ParseListing(answers.main, answers.mirror, true, kNow);
        benchmark::DoNotOptimize(listing);
    }
}

// A refresh over a full grid: every row replaced by a listing whose texts differ.
void BM_ApplyListing(benchmark::State& state)
{
    App();
    const Answers a = MakeAnswers(kRows, 0);
    const Answers b = MakeAnswers(kRows, 1);
    const tzm::ListingResult listings[2] = {tzm::ParseListing(a.main, a.mirror, true, kNow),
                                            tzm::ParseListing(b.main, b.mirror, true, kNow)};
    tzm::SnipeGridModel grid;
    grid.SetColumnCount(10);
    QTableView view;
    view.setModel(&grid);
    view.setItemDelegate(new tzm::SnipeGridDelegate(&view));
    view.resize(918, 398);
    view.show();
    grid.ApplyListing(listings[1], true);
    QApplication::processEvents();
    int next = 0;
    for (auto _ : state) {
        grid.ApplyListing(listings[next], true);
        next ^= 1;
        state.PauseTiming();
        QApplication::processEvents(); // the repaint belongs to the next frame, not the apply
        state.ResumeTiming();
    }
}

// A tick in a new second: every row's text changes.
void BM_TickNewSecond(benchmark::State& state)
{
    App();
    const Answers a = MakeAnswers(kRows, 0);
    tzm::SnipeGridModel grid;
    QTableView view;
    view.setModel(&grid);
    grid.ApplyListing(tzm::ParseListing(a.main, a.mirror, true, kNow), true);
    // Two seconds in turn, so that every row changes on every tick.
    std::int64_t now = kNow + 1;
    int changed = 0;
    for (auto _ : state) {
        now = now == kNow + 1 ? kNow + 2 : kNow + 1;
        changed = grid.TickTimeToEnd(now);
        benchmark::DoNotOptimize(changed);
    }
    if (changed != kRows)
        state.SkipWithError("the tick did not reach every running row");
    state.counters["changed"] = changed;
}

// The other nine ticks of a second.
void BM_TickSameSecond(benchmark::State& state)
{
    App();
    const Answers a = MakeAnswers(kRows, 0);
    tzm::SnipeGridModel grid;
    grid.ApplyListing(tzm::ParseListing(a.main, a.mirror, true, kNow), true);
    grid.TickTimeToEnd(kNow + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.TickTimeToEnd(kNow + 1));
}

void MedianOf15(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_ParseAndMerge)->Apply(MedianOf15);
BENCHMARK(BM_ApplyListing)->Apply(MedianOf15);
BENCHMARK(BM_TickNewSecond)->Apply(MedianOf15);
BENCHMARK(BM_TickSameSecond)->Apply(MedianOf15);
