#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "snipes/SnipeEvents.h"

namespace
{

constexpr std::int64_t kNow = 1'700'000'000;

// A full list: 4,095 snipes, a fifth ended, a tenth outbid, ends spread over four days.
std::vector<tzm::SnipeRow> MakeRows(std::size_t count)
{
    std::vector<tzm::SnipeRow> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        tzm::SnipeRow& row = rows[i];
        row.itemId = std::to_string(110000000000 + i * 7919);
        row.title = "Vintage brass telescope with tripod and case, lot " + row.itemId;
        row.highBid = i % 10 == 0 ? "1,450.00" : std::to_string(i % 500) + ".50";
        row.maxBid = "1200.00";
        row.endTime = static_cast<std::int32_t>(kNow - 600 + static_cast<std::int64_t>(i) * 97);
        row.statusMain = i % 5 == 0 ? "WON" : "SCHEDULED";
        row.statusMirror = i % 3 == 0 ? "N/A" : row.statusMain;
    }
    return rows;
}

// What the window does every few seconds and after every listing and price pass: one look
// at an unchanged list, a little later.
void BM_NextSnipeEvents(benchmark::State& state)
{
    const tzm::SnipeLook look{MakeRows(static_cast<std::size_t>(state.range(0))), kNow};
    const tzm::SnipeWatch watch = tzm::NextSnipeEvents({}, look).next;
    const tzm::SnipeLook later{look.rows, kNow + 5};
    for (auto _ : state) {
        tzm::SnipeWatchStep step = tzm::NextSnipeEvents(watch, later);
        benchmark::DoNotOptimize(step);
    }
}
BENCHMARK(BM_NextSnipeEvents)->Arg(4095)->Unit(benchmark::kMillisecond);

// The tray's tooltip, once a second.
void BM_SnipeListSummary(benchmark::State& state)
{
    const std::vector<tzm::SnipeRow> rows = MakeRows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = tzm::SnipeListSummary(rows, kNow);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SnipeListSummary)->Arg(4095)->Unit(benchmark::kMillisecond);

} // namespace
