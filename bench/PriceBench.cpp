#include "prices/DueCheck.h"
#include "prices/PriceExtractor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// About 1 MB of markup, dense in spaces and in the first letters of labels and currencies,
// with the price label near the end.
std::string BigPage(const std::string& priceBlock)
{
    const std::string filler =
        "<div class=\"row\"><span class=\"lbl\">Shipping: see bid details</span> "
        "<a href=\"/x\">Sold by seller (Current price unknown) US flag</a></div>\n";
    std::string page;
    page.reserve(1 << 20);
    while (page.size() + filler.size() < (1 << 20) - 4096)
        page += filler;
    page += priceBlock;
    while (page.size() < (1 << 20))
        page += ' ';
    return page;
}

void BM_ExtractPrice_LabelNearEnd(benchmark::State& state)
{
    const std::string page =
        BigPage("<p>Current bid:</span><span itemprop=\"price\">US $1,234.50</span></p>");
    for (auto _ : state) {
        tzm::PriceResult result = tzm::ExtractPrice(page);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_ExtractPrice_LabelNearEnd);

// The last label of the list: every earlier one has to be ruled out over the whole page.
void BM_ExtractPrice_LastLabelNearEnd(benchmark::State& state)
{
    const std::string page = BigPage("<td>Verkauft f\xFCr:</td><td>EUR 1.234,50</td>");
    for (auto _ : state) {
        tzm::PriceResult result = tzm::ExtractPrice(page);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_ExtractPrice_LastLabelNearEnd);

void BM_UsPageUnavailable_NotThere(benchmark::State& state)
{
    const std::string page = BigPage("<p>This listing is live.</p>");
    for (auto _ : state)
        benchmark::DoNotOptimize(tzm::UsPageUnavailable(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_UsPageUnavailable_NotThere);

// Worst case of the due check: every row is looked at and none is due.
void BM_IsPassDue_NoRowDue(benchmark::State& state)
{
    const std::int32_t now = 1'700'000'000;
    std::vector<tzm::DueRow> rows;
    for (int i = 0; i < 4095; ++i) {
        const std::int32_t left = (i % 3 == 0) ? -500 : (i % 3 == 1) ? 600 : 7200;
        rows.push_back({false, true, now + left});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tzm::IsPassDue(true, rows, now, now - 30));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 4095);
}
BENCHMARK(BM_IsPassDue_NoRowDue);

} // namespace
