// Bounds under hostile pages and failing networks, against tovak-sandbox: cookie jars that a
// server cannot grow without end, price texts that a page cannot blow up, no busy loop while the
// auction site refuses, no lock held while the price pass waits for the GUI thread, no worker that
// outlives its owner (a stuck shutdown ends the process with a code that says so), and an item
// page that costs about its own size in memory.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ClosedPort.h"
#include "GuiTestUtil.h"
#include "OperationOverrides.h"
#include "ProgramWindows.h"
#include "SandboxEndpoints.h"
#include "SandboxProcess.h"
#include "SandboxSuite.h"
#include "Sanitizers.h"
#include "TestFiles.h"
#include "platform/GuiThread.h"
#include "platform/HttpClient.h"
#include "platform/ThreadComponent.h"
#include "prices/ItemPageFetch.h"
#include "prices/PriceExtractor.h"
#include "prices/PriceHost.h"
#include "prices/PricePages.h"
#include "prices/PricePass.h"
#include "snipes/ListingParser.h"
#include "text/Latin1.h"

#if !defined(TZM_CLI_PATH) || !defined(TZM_PEAK_MEMORY)
#error "TZM_CLI_PATH and TZM_PEAK_MEMORY name tovak-cli and the peak-memory runner"
#endif

using namespace std::chrono_literals;
using tzm::PricePass;
using tzm::test::SandboxProcess;
using tzm::test::WaitUntil;

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kItems = 100;
constexpr const char* kFirstItem = "61000001";

std::string ItemId(int n)
{
    return std::to_string(61000001 + n);
}

// A hundred US items whose auctions run for a month, so no price moves during a run.
std::string DataJson()
{
    std::string json = "{\"items\": [\n";
    for (int n = 0; n < kItems; ++n) {
        json += std::string(n == 0 ? "" : ",\n") + "{\"id\": \"" + ItemId(n) +
                "\", \"title\": \"Item " + ItemId(n) +
                "\", \"currency\": \"USD\", \"page\": \"us\", \"startPrice\": 12.50, "
                "\"finalPrice\": 12.50, \"endsIn\": 2592000}";
    }
    return json + "\n], \"accounts\": []}\n";
}

tzm::SnipeRow Row(const std::string& itemId, std::int32_t endTime)
{
    tzm::SnipeRow row;
    row.itemId = itemId;
    row.title = "Title of " + itemId;
    row.highBid = "0.00";
    row.maxBid = "10.00";
    row.timeToEnd = "30 d, 0 h, 0 m, 0 s";
    row.endTime = endTime;
    return row;
}

// The window as the price pass sees it, for a pass of its own: rows in memory, the status texts
// kept, and a hook that runs on the GUI thread inside the pass's first hand-off.
class FakeWindow : public tzm::PriceHost
{
public:
    struct GridLine {
        std::string itemId;
        std::string highBid;
        std::int32_t endTime = 0;
    };

    QWidget* PriceWindow() override { return &m_widget; }
    int PriceGridRowCount() const override
    {
        if (m_inHandOff) {
            const std::function<void()> hook = std::move(m_inHandOff);
            m_inHandOff = nullptr;
            hook();
        }
        return static_cast<int>(lines.size()) + 1;
    }
    tzm::PriceRow PriceGridRow(int gridRow) const override
    {
        tzm::PriceRow row;
        if (gridRow >= 1 && gridRow <= static_cast<int>(lines.size())) {
            const GridLine& line = lines[static_cast<std::size_t>(gridRow - 1)];
            row.itemId = line.itemId;
            row.highBidEmpty = line.highBid.empty();
            row.endTime = line.endTime;
        }
        return row;
    }
    bool WriteHighBid(int gridRow, std::string_view itemId, std::string_view text, bool) override
    {
        if (gridRow < 1 || gridRow > static_cast<int>(lines.size()))
            return false;
        GridLine& line = lines[static_cast<std::size_t>(gridRow - 1)];
        if (line.itemId != itemId || line.highBid == text)
            return false;
        line.highBid = std::string(text);
        return true;
    }
    void RepaintHighBids() override {}
    std::int64_t PriceServiceNow() const override { return 1'800'000'000; }
    void PostPriceStatus(const std::string& text, tzm::PriceTextUse) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_statuses.push_back(text);
    }
    bool VariableRefreshOn() const override { return false; }
    std::int32_t LastPriceRefreshAt() const override { return m_last.load(); }
    void SetLastPriceRefreshAt(std::int32_t at) override { m_last = at; }
    void ApplyRefreshChoice(const tzm::RefreshChoice&) override {}

    void RunInFirstHandOff(std::function<void()> hook) { m_inHandOff = std::move(hook); }
    std::vector<std::string> Statuses() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_statuses;
    }

    std::vector<GridLine> lines; // grid rows 1, 2, ...; GUI thread

private:
    QWidget m_widget;
    mutable std::function<void()> m_inHandOff;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_statuses;
    std::atomic<std::int32_t> m_last{0};
};

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    long peakKilobytes = 0;
};

// Runs tovak-cli to its end through tzm_peak_memory, which notes its peak resident memory.
CliRun RunCli(const std::vector<std::string>& arguments)
{
    QTemporaryDir dir;
    const std::string peakFile = dir.path().toStdString() + "/peak";
    std::vector<std::string> command = {TZM_PEAK_MEMORY, peakFile, TZM_CLI_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const tzm::test::ChildRun child = tzm::test::RunToExit(command);
    return {child.exitCode, child.output, child.errors,
            std::atol(tzm::test::ReadFile(peakFile).c_str())};
}

// Runs work on a worker thread, as the workers do, while this thread serves the GUI.
template <typename Result> Result OnWorker(const std::function<Result()>& work)
{
    Result result{};
    EXPECT_TRUE(tzm::test::RunOnWorker([&] { result = work(); }, 120s));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return result;
}

class BoundsTest : public tzm::test::SandboxSuite<BoundsTest>
{
public:
    static tzm::test::SandboxData SuiteData() { return {DataJson()}; }

protected:
    void SetUp() override
    {
        tzm::ResetGuiShutdown();
        sandbox().Reset();
        endpoints = tzm::test::EndpointsOf(sandbox());
        hosts = tzm::AuctionHostsOf(endpoints);
    }
    void TearDown() override { tzm::ResetGuiShutdown(); }

    tzm::Endpoints endpoints;
    tzm::AuctionHosts hosts;
};

// The serial in a flood cookie's name ("flood00000123"); -1 for any other cookie.
long long FloodSerial(const std::string& name)
{
    constexpr std::string_view kPrefix = "flood";
    if (name.compare(0, kPrefix.size(), kPrefix) != 0)
        return -1;
    return std::atoll(name.c_str() + kPrefix.size());
}

// The jar holds `count` cookies of the host, the newest the sandbox set: consecutive serials
// that end with the last one set.
void ExpectNewestFloodCookies(const std::vector<tzm::HttpClient::StoredCookie>& jar,
                              const std::string& host, std::size_t count)
{
    std::vector<long long> serials;
    for (const auto& cookie : jar) {
        if (cookie.host == host)
            serials.push_back(FloodSerial(cookie.name));
    }
    ASSERT_EQ(serials.size(), count) << host;
    for (std::size_t i = 0; i < serials.size(); ++i) {
        EXPECT_GE(serials[i], 0) << "an older cookie was kept: " << host;
        if (i > 0) {
            EXPECT_EQ(serials[i], serials[i - 1] + 1) << host << ": not the newest, in order";
        }
    }
}

// ---- 1. cookie jars ------------------------------------------------------------------------

TEST_F(BoundsTest, CookieJarsKeepTheNewestCookiesPerHostAndInTotal)
{
    // A hundred pages that each set fifty new cookies: the page client keeps the host's newest
    // 180, as a browser does, however many more arrive.
    {
        tzm::HttpClient client(tzm::ItemPageClientOptions(hosts));
        sandbox().Fault("page-us", "cookies", kItems);
        for (int n = 0; n < kItems; ++n)
            ASSERT_TRUE(client.Get(tzm::PageUrl(1, hosts, ItemId(n))).ok()) << n;
        const auto jar = client.Cookies();
        EXPECT_EQ(jar.size(), tzm::HttpClientOptions{}.maxCookiesPerHost);
        ExpectNewestFloodCookies(jar, "localhost", tzm::HttpClientOptions{}.maxCookiesPerHost);
        // The jar's bound also bounds what goes out: the next request still goes out whole.
        ASSERT_TRUE(client.Get(tzm::PageUrl(1, hosts, kFirstItem)).ok());
    }

    // Two hosts (the US and the German site): per host first, then the oldest of all.
    {
        tzm::HttpClientOptions options = tzm::ItemPageClientOptions(hosts);
        options.maxCookiesPerHost = 60;
        options.maxCookies = 100;
        tzm::HttpClient client(options);
        sandbox().Fault("page-us", "cookies", 2);
        for (int n = 0; n < 2; ++n)
            ASSERT_TRUE(client.Get(tzm::PageUrl(1, hosts, ItemId(n))).ok());
        ExpectNewestFloodCookies(client.Cookies(), "localhost", 60);
        sandbox().Fault("page-de", "cookies", 2);
        for (int n = 0; n < 2; ++n)
            ASSERT_TRUE(client.Get(tzm::PageUrl(3, hosts, ItemId(n))).ok());
        const auto jar = client.Cookies();
        EXPECT_EQ(jar.size(), 100u);
        ExpectNewestFloodCookies(jar, "localhost", 40);
        ExpectNewestFloodCookies(jar, "127.0.0.1", 60);
    }

    // The service clients (HTTPS) share the client, and with it the bound.
    {
        tzm::HttpClientOptions options;
        options.caFile = sandbox().caFile();
        tzm::HttpClient client(options);
        sandbox().Fault("clock", "cookies", 5);
        const std::string url = "https://localhost:" + std::to_string(sandbox().servicePort()) +
                                "/tvm1.php?getcurrenttime=1";
        for (int n = 0; n < 5; ++n)
            ASSERT_TRUE(client.Get(url).ok()) << n;
        ExpectNewestFloodCookies(client.Cookies(), "localhost",
                                 tzm::HttpClientOptions{}.maxCookiesPerHost);
    }
}

// ---- 2. price texts ------------------------------------------------------------------------

TEST_F(BoundsTest, APriceThatRunsOnIsCutAndTheUserIsToldInTheWindowAndTheCli)
{
    const std::string cut(tzm::kMaxPriceTextLength, '9');
    const std::string told = tzm::PriceCutText(kFirstItem);
    EXPECT_EQ(told, std::string("Price of item ") + kFirstItem + " cut to its first 32 characters");

    // The window: the High Bid cell gets the cut price, and the status panel says so long
    // enough to be read (the pass pauses after it as after an error).
    {
        tzm::test::ProgramWindowsOptions options;
        options.dialogs = 0;
        options.quietPricePass = true; // only the test's pass runs
        tzm::test::ProgramWindows windows(endpoints, options);
        tzm::TForm1& form = *windows.form1;
        std::vector<std::string> statusAtPause;
        form.Prices().SetPause([&](std::chrono::milliseconds) {
            tzm::RunOnGui(&form,
                          [&] { statusAtPause.push_back(tzm::ToLatin1(form.StatusText(0))); });
        });
        tzm::ListingResult listing;
        listing.rows = {
            Row(kFirstItem, static_cast<std::int32_t>(form.ServiceNowSeconds()) + 2592000)};
        form.Grid().ApplyListing(listing, false);
        sandbox().Fault("page-us", "longprice", 1);

        const PricePass::Report report =
            OnWorker<PricePass::Report>([&] { return form.Prices().Run(); });
        EXPECT_EQ(report.outcome, PricePass::Outcome::Done);
        EXPECT_EQ(tzm::ToLatin1(form.Grid().Cell(1, 3)), cut);
        EXPECT_EQ(statusAtPause, std::vector<std::string>{told});
        EXPECT_EQ(tzm::ToLatin1(form.StatusText(0)), "Done refreshing prices.");
    }

    // The command line: the same cut price, and the same text on standard error.
    sandbox().Fault("page-us", "longprice", 1);
    const CliRun run = RunCli({"--config", sandbox().configFile(), "price", kFirstItem, "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LT(run.out.size(), 200u);
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(object.value("price").toString().toStdString(), cut) << run.out;
    EXPECT_EQ(object.value("outcome").toString(), "PriceFound");
    EXPECT_EQ(run.err, told + "\n");
}

// ---- 3. no busy loop -----------------------------------------------------------------------

TEST_F(BoundsTest, ContinuousRefreshWaitsLongerAfterEachRefusedConnection)
{
    const int closedPort = tzm::test::ClosedPort();
    ASSERT_GT(closedPort, 0);
    tzm::Endpoints refusing = endpoints;
    refusing.auctionPort = closedPort;
    tzm::test::ProgramWindowsOptions options;
    options.dialogs = 0;
    auto windows = std::make_unique<tzm::test::ProgramWindows>(refusing, options);
    tzm::TForm1& form = *windows->form1;
    tzm::ListingResult listing;
    listing.rows = {Row(kFirstItem, static_cast<std::int32_t>(form.ServiceNowSeconds()) + 600)};
    form.Grid().ApplyListing(listing, false);

    // The timer's passes are the real one, timed.
    std::mutex mutex;
    std::vector<Clock::time_point> attempts;
    tzm::test::OverrideOperation(form, tzm::test::Op::PricePass, [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            attempts.push_back(Clock::now());
        }
        form.Prices().RunAndReport();
    });
    const auto attemptsSoFar = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return attempts;
    };
    // "Continuous refresh": without a pause after a refused connection, the timer would connect
    // again and again at once.
    windows->state.VariableRefresh = false;
    windows->state.RefreshIntervalSeconds = 0;
    ASSERT_TRUE(WaitUntil([&] { return attemptsSoFar().size() >= 3; }, 20s));
    const auto seen = attemptsSoFar();
    const auto gapMs = [&seen](std::size_t i) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(seen[i] - seen[i - 1]).count();
    };
    EXPECT_GE(gapMs(1), 900) << "no wait after the first refused connection";
    EXPECT_GE(gapMs(2), 1900) << "the wait did not double";
    EXPECT_NE(tzm::ToLatin1(form.StatusText(0)).find("Refreshing prices failed: Could not connect"),
              std::string::npos)
        << tzm::ToLatin1(form.StatusText(0));

    // The timer now waits four seconds; closing the window ends that wait at once.
    const auto start = Clock::now();
    form.FormClose();
    EXPECT_LT(Clock::now() - start, 1000ms);
    EXPECT_FALSE(form.IdThreadComponent1.Running());
    EXPECT_LE(attemptsSoFar().size(), 4u);
    windows.reset();
}

TEST_F(BoundsTest, ThePassBacksOffUpToAMinuteAndIsBackOnScheduleOnceItConnects)
{
    const int port = tzm::test::ClosedPort();
    ASSERT_GT(port, 0);
    tzm::AuctionHosts refusing = hosts;
    refusing.port = port;
    // The site that comes back has a CA of its own; the pass reads the file at its first
    // handshake, which comes after the site is back.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    refusing.caFile = dir.filePath(QStringLiteral("ca.pem")).toStdString();
    ASSERT_TRUE(tzm::test::WriteFile(refusing.caFile, tzm::test::ReadFile(hosts.caFile)));
    FakeWindow window;
    window.lines = {{kFirstItem, "", 0}};
    PricePass pass(window, refusing);
    EXPECT_EQ(pass.RetryWait().count(), 0);

    for (const auto expected : {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
        const PricePass::Report report = OnWorker<PricePass::Report>([&] { return pass.Run(); });
        EXPECT_EQ(report.outcome, PricePass::Outcome::ConnectFailed);
        EXPECT_EQ(pass.RetryWait().count(), std::chrono::milliseconds(expected).count());
    }

    // The site answers on that port again: the next pass runs, and the schedule is back.
    tzm::test::SandboxOptions again;
    again.auctionPort = port;
    SandboxProcess site(tzm::test::SandboxData{DataJson()}, again);
    ASSERT_TRUE(tzm::test::WriteFile(refusing.caFile, tzm::test::ReadFile(site.caFile())));
    const PricePass::Report report = OnWorker<PricePass::Report>([&] { return pass.Run(); });
    EXPECT_EQ(report.outcome, PricePass::Outcome::Done);
    EXPECT_EQ(window.lines[0].highBid, "12.50");
    EXPECT_EQ(pass.RetryWait().count(), 0);
}

// ---- 4. no lock across a hand-off ----------------------------------------------------------

TEST_F(BoundsTest, APassWaitingForItsTurnCanBeStoppedWhileTheRunningOneWaitsForTheGuiThread)
{
    FakeWindow window;
    window.lines = {{kFirstItem, "", 0}};
    PricePass pass(window, hosts);

    std::atomic<bool> secondEnded{false};
    PricePass::Outcome second = PricePass::Outcome::Done;
    std::thread secondCaller;
    bool endedWhileTheFirstWaited = false;
    // On the GUI thread, inside the first pass's hand-off: the first pass waits for this thread
    // now, and a second pass asks for its turn.
    window.RunInFirstHandOff([&] {
        secondCaller = std::thread([&] {
            second = pass.Run().outcome;
            secondEnded = true;
        });
        pass.Cancel();
        // Deliberately not serving the GUI thread here: that is what the first pass waits for.
        const auto deadline = Clock::now() + 3s;
        while (!secondEnded.load() && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        endedWhileTheFirstWaited = secondEnded.load();
    });

    std::atomic<bool> firstEnded{false};
    PricePass::Outcome first = PricePass::Outcome::Done;
    std::thread firstCaller([&] {
        first = pass.Run().outcome;
        firstEnded = true;
    });
    const bool ended = WaitUntil([&] { return firstEnded.load() && secondEnded.load(); }, 30s);
    firstCaller.join();
    if (secondCaller.joinable())
        secondCaller.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(endedWhileTheFirstWaited)
        << "the second pass was held by a lock the first kept while it waited for the GUI thread";
    EXPECT_EQ(second, PricePass::Outcome::Stopped);
    EXPECT_EQ(first, PricePass::Outcome::Stopped);
    EXPECT_TRUE(sandbox().Log().empty()); // neither pass fetched a page
}

// ---- 5. no thread outlives what it uses ----------------------------------------------------

// Each case runs in a child process of its own: the process is meant to end.
TEST(BoundsDeathTest, AWorkerStuckAtShutdownEndsTheProcessWithACodeThatSaysSo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    // A component on its own, destroyed while its handler ignores the stop.
    EXPECT_EXIT(
        {
            std::atomic<bool> never{false};
            tzm::ThreadComponent worker("stuck");
            worker.SetOnRun([&never](tzm::ThreadComponent&) {
                while (!never.load())
                    std::this_thread::sleep_for(10ms);
            });
            worker.Start();
        },
        ::testing::ExitedWithCode(tzm::kStuckShutdownExitCode), "worker stuck did not stop");

    // The main window closed while its refresh worker is in a listing that never ends.
    EXPECT_EXIT(
        {
            tzm::ResetGuiShutdown();
            tzm::AppState state;
            state.RefreshIntervalSeconds = 3600;
            state.setCredentials({"demo", "pass"});
            tzm::TForm1 form(state, tzm::Endpoints{});
            std::atomic<bool> entered{false};
            std::atomic<bool> never{false};
            tzm::test::OverrideOperation(form, tzm::test::Op::PricePass, [] {});
            tzm::test::OverrideOperation(form, tzm::test::Op::Listing, [&] {
                entered = true;
                while (!never.load())
                    std::this_thread::sleep_for(10ms);
            });
            form.Button4Click();
            if (WaitUntil([&] { return entered.load(); }, 10s))
                form.FormClose();
        },
        ::testing::ExitedWithCode(tzm::kStuckShutdownExitCode), "worker refresh did not stop");
}

TEST(BoundsThreadTest, TheDestructorWaitsForAHandlerThatEndsWithinTheBound)
{
    tzm::ResetGuiShutdown();
    std::atomic<bool> ended{false};
    {
        tzm::ThreadComponent worker("slow");
        worker.SetOnRun([&ended](tzm::ThreadComponent& self) {
            while (self.Active())
                self.Sleep(10s);
            // Work that the stop does not cut short, well inside the bound.
            std::this_thread::sleep_for(300ms);
            ended = true;
        });
        worker.Start();
    }
    EXPECT_TRUE(ended.load());
}

// ---- 6. memory per page --------------------------------------------------------------------

// A sanitizer keeps freed blocks in quarantine, pads every one and adds its shadow: a peak taken
// under one says nothing about the copies the program keeps.
constexpr bool kPeaksMean = !tzm::test::kSanitized;

TEST_F(BoundsTest, APageCostsAboutItsOwnSizeInMemory)
{
    const CliRun small = RunCli({"--config", sandbox().configFile(), "price", kFirstItem});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    // With a Content-Length, chunked, and ended by the server closing the connection.
    for (const char* fault : {"bigpage", "bigpage-chunked", "bigpage-close"}) {
        SCOPED_TRACE(fault);
        sandbox().Fault("page-us", fault, 1);
        const CliRun big = RunCli({"--config", sandbox().configFile(), "price", kFirstItem});
        ASSERT_EQ(big.exitCode, 0) << big.err;
        EXPECT_EQ(big.out, small.out); // the same price, read through 15 MiB of UTF-8 text

        const double pageMiB = 15.0;
        const double addedMiB =
            static_cast<double>(big.peakKilobytes - small.peakKilobytes) / 1024.0;
        std::printf("[ memory   ] tovak-cli price (%s): %.1f MiB with a 40 kB page, %.1f MiB "
                    "with a %.0f MiB page (+%.1f MiB)\n",
                    fault, static_cast<double>(small.peakKilobytes) / 1024.0,
                    static_cast<double>(big.peakKilobytes) / 1024.0, pageMiB, addedMiB);
        if (kPeaksMean) {
            EXPECT_LT(addedMiB, 1.25 * pageMiB) << "the page is held in several copies";
        }
    }
}

} // namespace
