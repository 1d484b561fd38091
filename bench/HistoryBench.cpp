// The history file: recording a listing of 4,095 snipes with every row changed (the worker's
// cost after each listing), and what each stored price change adds to the file.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "history/HistoryStore.h"

namespace
{

using tzm::history::HistoryStore;
using tzm::history::ListingLook;
using tzm::history::PriceReading;

constexpr std::size_t kSnipes = 4095;
constexpr std::int64_t kNow = 1'800'000'000;

std::string TempFolder()
{
    char folder[] = "/tmp/tzm-history-bench-XXXXXX";
    return mkdtemp(folder) != nullptr ? folder : "";
}

void RemoveFolder(const std::string& folder)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        unlink((folder + "/history.sqlite" + suffix).c_str());
    rmdir(folder.c_str());
}

ListingLook Listing(int round)
{
    ListingLook look;
    look.serviceNow = kNow + round;
    look.commentsRead = true;
    look.rows.resize(kSnipes);
    for (std::size_t i = 0; i < kSnipes; ++i) {
        tzm::history::ListedSnipe& row = look.rows[i];
        row.itemId = std::to_string(110000000000 + i);
        row.title = "Vintage brass table lamp with green shade, item " + std::to_string(i);
        row.group = "Not grouped";
        row.highBid = "12.50";
        row.maxBid = std::to_string(40 + round) + ".00";
        row.offset = "8/6";
        row.statusMain = "SCHEDULED";
        row.statusMirror = "SCHEDULED";
        row.comment = "for the hall";
        row.endTime = static_cast<std::int32_t>(kNow + 86400 + static_cast<std::int64_t>(i));
    }
    return look;
}

long long FileSize(const std::string& path)
{
    struct stat info {
    };
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

// Folds the WAL into the file, so that its size is what is kept.
void Checkpoint(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Every row's max bid changes: one upsert and one event per snipe, in one transaction.
void BM_RecordListing4095AllChanged(benchmark::State& state)
{
    const std::string folder = TempFolder();
    {
        HistoryStore store(folder + "/history.sqlite");
        if (!store.available()) {
            state.SkipWithError("no history file");
            return;
        }
        const ListingLook first = Listing(0);
        store.RecordListing("bench", first);
        const ListingLook looks[2] = {Listing(1), Listing(2)};
        int round = 0;
        for (auto _ : state) {
            if (!store.RecordListing("bench", looks[round++ % 2]))
                state.SkipWithError("not recorded");
            // The worker folds the log after the round, outside the recording (measured below).
            state.PauseTiming();
            store.Checkpoint();
            state.ResumeTiming();
        }
    }
    RemoveFolder(folder);
}
BENCHMARK(BM_RecordListing4095AllChanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The fold of the log that such a listing left, which the worker runs after the round.
void BM_CheckpointAfterListing4095(benchmark::State& state)
{
    const std::string folder = TempFolder();
    {
        HistoryStore store(folder + "/history.sqlite");
        if (!store.available()) {
            state.SkipWithError("no history file");
            return;
        }
        store.RecordListing("bench", Listing(0));
        store.Checkpoint();
        const ListingLook looks[2] = {Listing(1), Listing(2)};
        int round = 0;
        for (auto _ : state) {
            state.PauseTiming();
            if (!store.RecordListing("bench", looks[round++ % 2]))
                state.SkipWithError("not recorded");
            state.ResumeTiming();
            store.Checkpoint();
        }
    }
    RemoveFolder(folder);
}
BENCHMARK(BM_CheckpointAfterListing4095)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Passes in which every price changed, then the file's growth per stored change.
void BM_FileGrowthPerPriceChange(benchmark::State& state)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/history.sqlite";
    constexpr int kPasses = 20;
    for (auto _ : state) {
        HistoryStore store(path);
        store.RecordListing("bench", Listing(0));
        Checkpoint(path);
        const long long before = FileSize(path);
        std::vector<PriceReading> readings(kSnipes);
        for (int pass = 1; pass <= kPasses; ++pass) {
            for (std::size_t i = 0; i < kSnipes; ++i)
                readings[i] = {std::to_string(110000000000 + i),
                               "US $" + std::to_string(10 + pass) + "." +
                                   std::to_string(10 + static_cast<int>(i % 90))};
            store.RecordPrices("bench", readings, kNow + pass * 60);
        }
        Checkpoint(path);
        const double changes = static_cast<double>(kPasses) * kSnipes;
        state.counters["bytes_per_price_change"] =
            static_cast<double>(FileSize(path) - before) / changes;
    }
    RemoveFolder(folder);
}
BENCHMARK(BM_FileGrowthPerPriceChange)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
