// The main window's price pass over 100 rows, again and again, against item pages that anyone on
// the network path could serve instead of the auction site's. Every round runs one pass for each
// kind of page (50 new cookies on every page, a price that runs on for 4 MiB, 5 MiB without a
// price, bytes that are no text, answers cut mid-page, a 15 MiB UTF-8 page on every tenth row,
// and ordinary pages), then notes the process's resident memory. Flat memory means the figures
// of the last rounds are those of the first ones.
//
// Usage: hostile_pages_probe [ROUNDS]   (default 10; about 700 page requests a round)

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "OperationOverrides.h"
#include "ProcessMemory.h"
#include "SandboxProcess.h"
#include "app/Unit1.h"
#include "platform/Endpoints.h"
#include "platform/GuiThread.h"
#include "prices/PricePass.h"
#include "service/AppState.h"
#include "snipes/ListingParser.h"

namespace
{

constexpr int kRows = 100;

std::string ItemId(int n)
{
    return std::to_string(71000001 + n);
}

std::string DataJson()
{
    std::string json = "{\"items\": [\n";
    for (int n = 0; n < kRows; ++n)
        json += std::string(n == 0 ? "" : ",\n") + "{\"id\": \"" + ItemId(n) +
                "\", \"title\": \"Item\", \"currency\": \"USD\", \"startPrice\": 12.50, "
                "\"finalPrice\": 12.50, \"endsIn\": 2592000}";
    return json + "\n], \"accounts\": []}\n";
}

// Runs the pass on a worker, as the program's workers do, while this thread serves the GUI.
tzm::PricePass::Report RunPass(tzm::PricePass& pass)
{
    std::atomic<bool> done{false};
    tzm::PricePass::Report report;
    std::thread worker([&] {
        report = pass.Run();
        done = true;
    });
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    worker.join();
    QCoreApplication::processEvents();
    return report;
}

struct Kind {
    const char* name;
    const char* fault; // on request 1 of every row; nullptr: ordinary pages
    int count;         // how many rows meet it
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZM_SANDBOX"))
        qputenv("TZM_SANDBOX", TZM_SANDBOX_PATH);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    tzm::test::SandboxProcess sandbox(tzm::test::SandboxData{DataJson()});
    const tzm::EndpointsLoad load = tzm::LoadEndpoints(sandbox.configFile());
    if (!load.endpoints) {
        std::fprintf(stderr, "%s\n", load.error.c_str());
        return 1;
    }
    tzm::ResetGuiShutdown();
    tzm::AppState state;
    state.RefreshIntervalSeconds = 86400; // only the probe's passes
    state.VariableRefresh = false;        // every pass fetches every row
    tzm::TForm1 form(state, *load.endpoints);
    tzm::test::OverrideOperation(form, tzm::test::Op::PricePass, [] {});
    tzm::ListingResult listing;
    for (int n = 0; n < kRows; ++n) {
        tzm::SnipeRow row;
        row.itemId = ItemId(n);
        row.title = "Item";
        row.highBid = "0.00";
        row.maxBid = "10.00";
        row.timeToEnd = "30 d, 0 h, 0 m, 0 s";
        row.endTime = static_cast<std::int32_t>(form.ServiceNowSeconds() + 2592000);
        listing.rows.push_back(row);
    }
    form.Grid().ApplyListing(listing, false);
    tzm::PricePass& pass = form.Prices();
    pass.SetPause([](std::chrono::milliseconds) {}); // memory, not the one-second pauses

    const Kind kinds[] = {
        {"cookies", "cookies", kRows}, {"longprice", "longprice", kRows},
        {"huge", "huge", kRows},       {"garbage", "garbage", kRows},
        {"reset", "reset", kRows},     {"bigpage", "bigpage", kRows / 10},
        {"ordinary", nullptr, 0},
    };
    std::printf("%d rows; each round: one pass per kind:", kRows);
    for (const Kind& kind : kinds)
        std::printf(" %s", kind.name);
    std::printf("\n%5s %8s %9s %9s %8s\n", "round", "pages", "RSS MiB", "peak MiB", "seconds");

    std::size_t pages = 0;
    std::vector<double> rss;
    std::vector<double> kindSeconds(std::size(kinds), 0.0);
    std::vector<std::size_t> kindPages(std::size(kinds), 0);
    for (int round = 1; round <= rounds; ++round) {
        QElapsedTimer took;
        took.start();
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            const Kind& kind = kinds[k];
            QElapsedTimer passTook;
            passTook.start();
            sandbox.Reset();
            if (kind.fault != nullptr)
                sandbox.Fault("page-us", kind.fault, kind.count);
            const tzm::PricePass::Report report = RunPass(pass);
            if (report.outcome != tzm::PricePass::Outcome::Done) {
                std::fprintf(stderr, "round %d, %s: the pass did not run through\n", round,
                             kind.name);
                return 1;
            }
            const std::size_t passPages = sandbox.Log().size();
            pages += passPages;
            kindPages[k] += passPages;
            kindSeconds[k] += static_cast<double>(passTook.elapsed()) / 1000.0;
        }
        rss.push_back(tzm::test::StatusMegabytes(0, "VmRSS"));
        std::printf("%5d %8zu %9.1f %9.1f %8.1f\n", round, pages, rss.back(),
                    tzm::test::StatusMegabytes(0, "VmHWM"),
                    static_cast<double>(took.elapsed()) / 1000.0);
        std::fflush(stdout);
    }
    std::printf("%-10s %8s %12s\n", "kind", "pages", "ms a page");
    for (std::size_t k = 0; k < std::size(kinds); ++k)
        std::printf("%-10s %8zu %12.2f\n", kinds[k].name, kindPages[k],
                    kindPages[k] > 0 ? 1000.0 * kindSeconds[k] / static_cast<double>(kindPages[k])
                                     : 0.0);
    if (rss.size() >= 2)
        std::printf("resident memory from round 2 to round %d: %+.1f MiB\n", rounds,
                    rss.back() - rss[1]);
    return 0;
}
