// The price pass against tovak-sandbox's item pages over real HTTP.

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClosedPort.h"
#include "GuiTestUtil.h"
#include "OperationOverrides.h"
#include "SandboxProcess.h"
#include "SandboxSuite.h"
#include "app/Unit1.h"
#include "platform/Endpoints.h"
#include "platform/GuiThread.h"
#include "prices/ItemPageFetch.h"
#include "prices/PricePass.h"
#include "prices/PriceRound.h"
#include "service/AppState.h"
#include "snipes/ListingParser.h"
#include "text/Latin1.h"

using namespace std::chrono_literals;
using tzm::PricePass;
using tzm::test::ClosedPort;
using tzm::test::SandboxProcess;
using tzm::test::WaitUntil;
using LoggedRequest = SandboxProcess::LoggedRequest;

namespace
{

// One item page of the sandbox. Start and final price are equal, so the page shows the same
// price whenever it is read; the cents are exact binary fractions, so no rounding touches them.
struct PageCase {
    const char* id;
    const char* page; // the sandbox's page style
    const char* currency;
    const char* price;
    int endsIn; // negative: ended, the page shows its "sold" label
    bool usUnavailable;
    const char* expected; // the High Bid text the pass writes
};

constexpr PageCase kPages[] = {
    {"110000000001", "us", "USD", "1234.50", 3600, false, "1,234.50"},
    {"110000000002", "us-font", "USD", "2345.75", 3600, false, "2,345.75"},
    {"110000000003", "us-plain", "USD", "345.25", 3600, false, "345.25"},
    {"110000000004", "de", "EUR", "4567.75", 3600, false, "4.567,75"},
    {"110000000005", "de-alt", "EUR", "5678.50", -600, false, "5.678,50"},
    {"110000000006", "de", "EUR", "678.25", -600, false, "678,25"},
    {"110000000007", "gbp-entity", "GBP", "7890.25", 3600, false, "7,890.25"},
    {"110000000008", "gbp-utf8", "GBP", "890.75", 3600, false, "890.75"},
    {"110000000009", "au", "AUD", "9012.50", 3600, false, "9,012.50"},
    {"110000000010", "ca", "CAD", "1012.25", 3600, false, "1,012.25"},
    {"110000000011", "ch", "CHF", "1113.75", 3600, false, "1,113.75"},
    {"110000000012", "pl", "PLN", "1214.50", 3600, false, "1.214,50"},
    {"110000000013", "sg", "SGD", "1315.25", 3600, false, "1,315.25"},
    {"110000000014", "my", "MYR", "1416.75", 3600, false, "1,416.75"},
    {"110000000015", "ph", "PHP", "1517.50", 3600, false, "1,517.50"},
    {"110000000016", "in", "INR", "1618.25", 3600, false, "1,618.25"},
    {"110000000017", "us", "USD", "1719.50", -600, false, "1,719.50"},
    {"110000000018", "us-font", "USD", "1820.75", -600, false, "1,820.75"},
    {"110000000019", "de", "EUR", "1921.25", 3600, true, "1.921,25"},
};
constexpr const char* kUsItem = "110000000001";
constexpr const char* kUsPrice = "1,234.50";
constexpr const char* kSecondUsItem = "110000000017";
constexpr const char* kSecondUsPrice = "1,719.50";
constexpr const char* kGermanOnlyItem = "110000000019";
constexpr const char* kRemovedItem = "110000000020";
constexpr const char* kUnknownItem = "999000000001";

std::string DataJson()
{
    std::string json = "{\"items\": [\n";
    for (const PageCase& c : kPages) {
        json += std::string("{\"id\": \"") + c.id + "\", \"title\": \"Item " + c.id +
                "\", \"currency\": \"" + c.currency + "\", \"page\": \"" + c.page +
                "\", \"startPrice\": " + c.price + ", \"finalPrice\": " + c.price +
                ", \"endsIn\": " + std::to_string(c.endsIn) +
                ", \"usUnavailable\": " + (c.usUnavailable ? "true" : "false") + "},\n";
    }
    json += std::string("{\"id\": \"") + kRemovedItem +
            "\", \"title\": \"Removed\", \"currency\": \"USD\", \"page\": \"us\", "
            "\"startPrice\": 50.00, \"finalPrice\": 50.00, \"endsIn\": -600, \"removed\": true}\n";
    json += "], \"accounts\": []}\n";
    return json;
}

tzm::SnipeRow Row(const std::string& itemId, const std::string& highBid, std::int32_t endTime,
                  const std::string& timeToEnd = "1 h, 0 m, 0 s")
{
    tzm::SnipeRow row;
    row.itemId = itemId;
    row.title = "Title of " + itemId;
    row.highBid = highBid;
    row.maxBid = "10.00";
    row.timeToEnd = timeToEnd;
    row.endTime = endTime;
    return row;
}

std::string PathOf(const std::string& target)
{
    return target.substr(0, target.find('?'));
}

// A loopback port that accepts connections, counts them and closes them at once: what an
// auction site sees of a client that connects and asks nothing.
class CountingListener
{
public:
    CountingListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 64) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CountingListener()
    {
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }
    int connections() const { return m_connections.load(); }

private:
    void Serve()
    {
        while (!m_quit.load()) {
            pollfd waiting{m_fd, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_connections;
            ::close(client);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

// Listed rows as a plain table: what a round reads, writes, says and waits for.
class RowsTable final : public tzm::PriceRoundTable
{
public:
    std::vector<tzm::SnipeRow> rows;
    std::int64_t serviceNow = 1'800'000'000;
    std::int32_t lastRound = 0;
    std::vector<std::int32_t> dated;
    std::vector<std::string> statuses;
    std::vector<std::string> pausedAfter; // the status shown when each pause began
    int changedCalls = 0;

    std::optional<Snapshot> Read() override
    {
        Snapshot snapshot;
        snapshot.serviceNow = serviceNow;
        for (const tzm::SnipeRow& row : rows)
            snapshot.rows.push_back({row.itemId, row.highBid.empty(), true, row.endTime});
        return snapshot;
    }
    bool ItemIdAt(std::size_t index, bool& more, std::string& itemId) override
    {
        more = index < rows.size();
        if (more)
            itemId = rows[index].itemId;
        return true;
    }
    std::optional<std::int64_t> ServiceNow() override { return serviceNow; }
    std::int32_t LastRoundAt() override { return lastRound; }
    void SetLastRoundAt(std::int32_t at) override
    {
        lastRound = at;
        dated.push_back(at);
    }
    bool WriteHighBid(std::size_t index, const std::string& itemId, const std::string& text,
                      bool isPrice) override
    {
        tzm::SnipeRow& row = rows.at(index);
        if (row.itemId != itemId || (isPrice && row.timeToEnd.empty()) || row.highBid == text)
            return false;
        row.highBid = text;
        return true;
    }
    void Status(const std::string& text) override { statuses.push_back(text); }
    void PricesChanged() override { ++changedCalls; }
    void Pause(std::chrono::milliseconds) override
    {
        pausedAfter.push_back(statuses.empty() ? std::string() : statuses.back());
    }
};

// What the status panel showed when the pass paused after a failed row.
struct PauseRecord {
    std::chrono::milliseconds duration;
    std::string status;
};

class PricePassTest : public tzm::test::SandboxSuite<PricePassTest>
{
public:
    static tzm::test::SandboxData SuiteData() { return {DataJson()}; }

protected:
    void SetUp() override
    {
        tzm::ResetGuiShutdown();
        sandbox().Reset();
        const tzm::EndpointsLoad load = tzm::LoadEndpoints(sandbox().configFile());
        ASSERT_TRUE(load.endpoints) << load.error;
        endpoints = *load.endpoints;
        MakeForm(endpoints);
    }

    void TearDown() override
    {
        pass = nullptr;
        form.reset();
    }

    void MakeForm(const tzm::Endpoints& where)
    {
        pass = nullptr;
        form.reset();
        tzm::ResetGuiShutdown();
        state.RefreshIntervalSeconds = 3600;
        form = std::make_unique<tzm::TForm1>(state, where);
        // Only the test starts passes; every other operation stays quiet.
        using Op = tzm::test::Op;
        for (Op op :
             {Op::PricePass, Op::Listing, Op::Delete, Op::Settings, Op::Add, Op::Purge, Op::Edit})
            tzm::test::OverrideOperation(*form, op, [] {});
        form->SetLocalClock([this] { return localNow.load(); });
        pass = &form->Prices();
        pass->SetPause([this](std::chrono::milliseconds duration) {
            std::string status;
            tzm::RunOnGui(form.get(), [&] { status = tzm::ToLatin1(form->StatusText(0)); });
            std::lock_guard<std::mutex> lock(pauseMutex);
            pauses.push_back({duration, status});
        });
    }

    // Runs one pass on a worker thread, as the workers do, while this thread serves the GUI.
    PricePass::Report RunPass(std::chrono::milliseconds deadline = 60s)
    {
        std::atomic<bool> done{false};
        PricePass::Report report;
        PricePass* running = pass;
        std::thread worker([&] {
            report = running->Run();
            done = true;
        });
        const bool finished = WaitUntil([&] { return done.load(); }, deadline);
        if (!finished)
            running->Cancel();
        worker.join();
        EXPECT_TRUE(finished) << "the pass did not end within the deadline";
        Settle();
        return report;
    }

    // Delivers the status texts posted so far.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    void Fill(const std::vector<tzm::SnipeRow>& rows)
    {
        tzm::ListingResult listing;
        listing.rows = rows;
        form->Grid().ApplyListing(listing, false);
    }

    std::string Cell(int gridRow, int column) const
    {
        return tzm::ToLatin1(form->Grid().Cell(gridRow, column));
    }
    std::string Status() const { return tzm::ToLatin1(form->StatusText(0)); }
    std::int32_t ServiceNow() const { return static_cast<std::int32_t>(form->ServiceNowSeconds()); }

    std::vector<PauseRecord> Pauses()
    {
        std::lock_guard<std::mutex> lock(pauseMutex);
        return pauses;
    }

    std::string UsHost() const { return "localhost:" + std::to_string(sandbox().auctionPort()); }
    std::string GermanHost() const
    {
        return "127.0.0.1:" + std::to_string(sandbox().auctionPort());
    }
    static std::string Request1(const std::string& id)
    {
        return "/itm/ws/eBayISAPI.dll?ViewItem&item=" + id;
    }
    static std::string Request2(const std::string& id)
    {
        return "/ebaymotors/ws/eBayISAPI.dll?ViewItem&item=" + id;
    }

    // Keeps serving the GUI thread (the pass hands work to it) while the sandbox logs requests.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds deadline = 10s)
    {
        return WaitUntil([&] { return sandbox().Log().size() >= count; }, deadline);
    }

    // Requests as (host, target), in the order the sandbox got them.
    std::vector<std::pair<std::string, std::string>> Requests()
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const LoggedRequest& r : sandbox().Log())
            out.emplace_back(r.host, r.target);
        return out;
    }

    tzm::AppState state;
    tzm::Endpoints endpoints;
    std::unique_ptr<tzm::TForm1> form;
    PricePass* pass = nullptr;
    std::atomic<std::int64_t> localNow{1'800'000'000};
    std::mutex pauseMutex;
    std::vector<PauseRecord> pauses;
};

using RequestList = std::vector<std::pair<std::string, std::string>>;

TEST_F(PricePassTest, EveryCurrencyReachesTheHighBidColumn)
{
    state.ClockSkew = 7; // the pass keeps time on the service clock
    const std::int32_t now = ServiceNow();
    std::vector<tzm::SnipeRow> rows;
    for (const PageCase& c : kPages)
        rows.push_back(Row(c.id, "0.00", now + 3600));
    Fill(rows);

    const PricePass::Report report = RunPass();
    EXPECT_EQ(report.outcome, PricePass::Outcome::Done);
    EXPECT_TRUE(report.changed);
    for (std::size_t i = 0; i < std::size(kPages); ++i)
        EXPECT_EQ(Cell(static_cast<int>(i) + 1, 3), kPages[i].expected)
            << kPages[i].page << (kPages[i].endsIn < 0 ? " (ended)" : "");
    EXPECT_EQ(Status(), "Done refreshing prices.");
    EXPECT_EQ(state.LastPriceRefresh.load(), 1'800'000'000 - 7);
    EXPECT_TRUE(Pauses().empty());

    // Request 1 for every row; the item that cannot be bought from the US is read from the
    // German site's own page (request 4).
    RequestList expected;
    for (const PageCase& c : kPages) {
        expected.emplace_back(UsHost(), Request1(c.id));
        if (c.usUnavailable)
            expected.emplace_back(GermanHost(), std::string("/itm/") + c.id);
    }
    EXPECT_EQ(Requests(), expected);

    // The page client's own headers, and the cookie the site set sent back on later requests.
    const auto log = sandbox().Log();
    ASSERT_FALSE(log.empty());
    for (const LoggedRequest& r : log) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.userAgent, "Mozilla/4.0 (compatible; Tovak Zeradad Manager)");
        EXPECT_EQ(r.accept, "text/html, */*");
    }
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].cookie, "");
    EXPECT_NE(log[1].cookie.find("ebaysession="), std::string::npos) << log[1].cookie;
}

TEST_F(PricePassTest, FailedFirstRequestIsAnsweredByTheMotorsPath)
{
    // Error statuses, redirects to a missing page and broken transfers all count as a failed
    // request; a redirect to the same site is followed first.
    for (const char* kind : {"status500", "status302", "reset"}) {
        SCOPED_TRACE(kind);
        sandbox().Reset();
        Fill({Row(kUsItem, "0.00", ServiceNow() + 100)});
        sandbox().Fault("page-us", kind, 1);

        const PricePass::Report report = RunPass();
        EXPECT_EQ(report.outcome, PricePass::Outcome::Done);
        EXPECT_EQ(Cell(1, 3), kUsPrice);
        RequestList expected{{UsHost(), Request1(kUsItem)}};
        if (std::string(kind) == "status302")
            expected.push_back({UsHost(), "/moved.html"});
        expected.push_back({UsHost(), Request2(kUsItem)});
        EXPECT_EQ(Requests(), expected);
        EXPECT_TRUE(Pauses().empty()); // a fallback that answers is no error
    }
}

TEST_F(PricePassTest, ThirdRequestGoesToTheGermanSite)
{
    Fill({Row(kUsItem, "0.00", ServiceNow() + 100)});
    sandbox().Fault("page-us", "status500", 1);
    sandbox().Fault("page-motors", "status500", 1);

    RunPass();
    EXPECT_EQ(Cell(1, 3), kUsPrice);
    EXPECT_EQ(Requests(), (RequestList{{UsHost(), Request1(kUsItem)},
                                       {UsHost(), Request2(kUsItem)},
                                       {GermanHost(), Request1(kUsItem)}}));
}

TEST_F(PricePassTest, AllThreeRequestsFailingShowsError281AndNotAvailable)
{
    Fill(
        {Row(kUsItem, "5.00", ServiceNow() + 100), Row(kSecondUsItem, "0.00", ServiceNow() + 100)});
    sandbox().Fault("page-us", "status500", 1);
    sandbox().Fault("page-motors", "status500", 1);
    sandbox().Fault("page-de", "status500", 1);

    const PricePass::Report report = RunPass();
    EXPECT_EQ(report.outcome, PricePass::Outcome::Done);
    EXPECT_EQ(Cell(1, 3), "N/A");
    EXPECT_EQ(Cell(2, 3), kSecondUsPrice); // the pass goes on with the next row
    const auto recorded = Pauses();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].duration, 1000ms);
    EXPECT_EQ(recorded[0].status, std::string("Error 281 for ") + kUsItem + "...");
    EXPECT_EQ(Status(), "Done refreshing prices.");
    EXPECT_EQ(Requests().size(), 4u);
}

TEST_F(PricePassTest, NotAvailableIsNoChange)
{
    Fill({Row(kUsItem, "5.00", ServiceNow() + 100)});
    sandbox().Fault("page-us", "status500", 1);
    sandbox().Fault("page-motors", "status500", 1);
    sandbox().Fault("page-de", "status500", 1);

    const PricePass::Report report = RunPass();
    EXPECT_EQ(Cell(1, 3), "N/A");
    EXPECT_FALSE(report.changed);
}

TEST_F(PricePassTest, FailedGermanPageShowsError282)
{
    Fill({Row(kGermanOnlyItem, "5.00", ServiceNow() + 100)});
    sandbox().Fault("page-de-itm", "status500", 1);

    RunPass();
    EXPECT_EQ(Cell(1, 3), "N/A");
    const auto recorded = Pauses();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].status, std::string("Error 282 for ") + kGermanOnlyItem + "...");
    EXPECT_EQ(Requests(), (RequestList{{UsHost(), Request1(kGermanOnlyItem)},
                                       {GermanHost(), std::string("/itm/") + kGermanOnlyItem}}));
}

TEST_F(PricePassTest, PagesWithoutALabelShowError359WithTheRowNumber)
{
    // An unknown item, a removed listing (whose German page is read too), and pages that are
    // empty, undecodable, huge or stripped of their labels: none of them has a price to read.
    struct Case {
        const char* name;
        const char* itemId;
        const char* fault; // on request 1; nullptr: none
        std::size_t requests;
    };
    const Case cases[] = {
        {"unknown item", kUnknownItem, nullptr, 1}, {"removed listing", kRemovedItem, nullptr, 2},
        {"empty page", kUsItem, "empty", 1},        {"garbage bytes", kUsItem, "garbage", 1},
        {"5 MB page", kUsItem, "huge", 1},          {"labels taken out", kUsItem, "nomarker", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox().Reset();
        {
            std::lock_guard<std::mutex> lock(pauseMutex);
            pauses.clear();
        }
        // A fault takes the first request, so its row comes first; other bad rows come second.
        const tzm::SnipeRow bad = Row(c.itemId, "5.00", ServiceNow() + 100);
        const tzm::SnipeRow good = Row(kSecondUsItem, "0.00", ServiceNow() + 100);
        const int faultyRow = c.fault != nullptr ? 1 : 2;
        Fill(faultyRow == 1 ? std::vector<tzm::SnipeRow>{bad, good}
                            : std::vector<tzm::SnipeRow>{good, bad});
        if (c.fault != nullptr)
            sandbox().Fault("page-us", c.fault, 1);

        const PricePass::Report report = RunPass();
        EXPECT_EQ(report.outcome, PricePass::Outcome::Done);
        EXPECT_EQ(Cell(faultyRow, 3), "5.00"); // unchanged
        EXPECT_EQ(Cell(3 - faultyRow, 3), kSecondUsPrice);
        const auto recorded = Pauses();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].status, "Error 359: Current bid not found for item " +
                                          std::to_string(faultyRow) + ": " + c.itemId);
        EXPECT_EQ(Requests().size(), c.requests + 1);
    }
}

TEST_F(PricePassTest, OnlyRowsWithATimeToEndTakeANewPrice)
{
    const std::int32_t soon = ServiceNow() + 100;
    Fill({Row(kUsItem, "0.00", soon, ""),           // not written: no Time To End
          Row(kSecondUsItem, kSecondUsPrice, soon), // already current
          Row("", "", soon, "")});                  // no item: skipped without a request

    const PricePass::Report report = RunPass();
    EXPECT_EQ(report.outcome, PricePass::Outcome::Done);
    EXPECT_FALSE(report.changed);
    EXPECT_EQ(Cell(1, 3), "0.00");
    EXPECT_EQ(Cell(2, 3), kSecondUsPrice);
    EXPECT_EQ(Requests(),
              (RequestList{{UsHost(), Request1(kUsItem)}, {UsHost(), Request1(kSecondUsItem)}}));
    EXPECT_TRUE(Pauses().empty());
}

TEST_F(PricePassTest, RowThatGetsAnotherItemDuringTheFetchIsNotOverwritten)
{
    Fill({Row(kUsItem, "0.00", ServiceNow() + 100)});
    sandbox().Fault("page-us", "delay", 1, 1500);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        pass->Run();
        done = true;
    });
    // While the page is on its way, a listing puts another item into the row.
    const bool fetching = WaitUntil(
        [&] { return Status() == std::string("Refreshing price for item ") + kUsItem + "..."; });
    EXPECT_TRUE(fetching);
    EXPECT_TRUE(WaitForRequests(1));
    Fill({Row(kSecondUsItem, "7.77", ServiceNow() + 100)});
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 30s));
    worker.join();
    Settle();

    EXPECT_EQ(Cell(1, 0), kSecondUsItem);
    EXPECT_EQ(Cell(1, 3), "7.77");
}

TEST_F(PricePassTest, DueCheckFollowsTheScheduleOnTheServiceClock)
{
    const std::int64_t start = localNow.load();
    // Ten minutes to go: due 61 seconds after the last pass, not after 45 or 60.
    Fill({Row(kUsItem, "1.00", static_cast<std::int32_t>(start + 600))});

    struct Step {
        std::int64_t offset;
        bool variable;
        bool due;
        const char* why;
    };
    const Step steps[] = {
        {0, true, true, "first pass after start: the last one is at 0"},
        {45, true, false, "45 s after the last pass"},
        {60, true, false, "exactly 60 s is not enough"},
        {61, true, true, "61 s after the last pass"},
        {70, false, true, "a fixed interval always runs"},
        {71, true, false, "variable again, 1 s after the last pass"},
        {50, true, true, "clock stepped back: elapsed counts as huge"},
    };
    std::int32_t lastPass = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        localNow = start + step.offset;
        state.VariableRefresh = step.variable;
        const std::size_t requestsBefore = Requests().size();
        form->SetStatusText(0, QStringLiteral("before"));

        const PricePass::Report report = RunPass();
        if (step.due) {
            EXPECT_EQ(report.outcome, PricePass::Outcome::Done);
            EXPECT_EQ(Requests().size(), requestsBefore + 1);
            lastPass = static_cast<std::int32_t>(start + step.offset);
            EXPECT_EQ(Status(), "Done refreshing prices.");
        } else {
            EXPECT_EQ(report.outcome, PricePass::Outcome::NotDue);
            EXPECT_EQ(Requests().size(), requestsBefore);
            EXPECT_EQ(Status(), "before");
        }
        EXPECT_EQ(state.LastPriceRefresh.load(), lastPass);
    }
}

TEST_F(PricePassTest, EndedAuctionsWithAHighBidMakeNoPass)
{
    state.LastPriceRefresh = 0;
    Fill({Row(kUsItem, "1.00", ServiceNow() - 121),
          Row(kSecondUsItem, "2.00", ServiceNow() - 5000)});
    EXPECT_EQ(RunPass().outcome, PricePass::Outcome::NotDue);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(PricePassTest, EmptyListAsksNothingOfTheSite)
{
    // The grid keeps one empty data row; its High Bid is empty, so the schedule would say due:
    // with no item to price, nothing connects and nothing is shown, under either schedule.
    CountingListener site;
    ASSERT_GT(site.port(), 0);
    tzm::Endpoints counted = endpoints;
    counted.auctionPort = site.port();
    MakeForm(counted);
    state.LastPriceRefresh = ServiceNow();
    for (const bool variable : {true, false}) {
        SCOPED_TRACE(variable ? "variable" : "fixed");
        state.VariableRefresh = variable;
        form->SetStatusText(0, QStringLiteral("before"));
        const PricePass::Report report = RunPass();
        EXPECT_EQ(report.outcome, PricePass::Outcome::NothingToPrice);
        EXPECT_EQ(Status(), "before");
    }
    EXPECT_EQ(site.connections(), 0);
    EXPECT_EQ(state.LastPriceRefresh.load(), ServiceNow());
}

TEST_F(PricePassTest, ContinuousRefreshWithNothingListedWaitsForTheNextListing)
{
    // The window's own price timer, "Continuous refresh", before the login's listing: one pass
    // finds nothing to price, then the timer waits for a listing instead of asking again.
    CountingListener site;
    ASSERT_GT(site.port(), 0);
    tzm::Endpoints counted = endpoints;
    counted.auctionPort = site.port();
    MakeForm(counted);
    std::atomic<int> passes{0};
    QObject::connect(form.get(), &tzm::TForm1::pricePassEnded, [&passes] { ++passes; });
    tzm::test::OverrideOperation(*form, tzm::test::Op::PricePass, {});
    state.VariableRefresh = false;
    state.RefreshIntervalSeconds = 0;

    ASSERT_TRUE(WaitUntil([&] { return passes.load() >= 1; }, 10s));
    // A busy timer would pass and connect again and again within this deadline.
    EXPECT_FALSE(WaitUntil([&] { return passes.load() > 1 || site.connections() > 0; }, 3s))
        << passes.load() << " passes, " << site.connections() << " connections";

    // The listing wakes it: now there is an item to ask for.
    Fill({Row(kUsItem, "0.00", ServiceNow() + 100)});
    form->ListingApplied("user");
    EXPECT_TRUE(WaitUntil([&] { return site.connections() > 0 && passes.load() >= 2; }, 10s))
        << passes.load() << " passes, " << site.connections() << " connections";
}

TEST_F(PricePassTest, APassOverAnEmptyGridDoesNotPutOffTheFirstPassAfterLogin)
{
    // Before the login the grid keeps its one empty row: the timer's pass finds nothing to
    // price, and that is no pass to count.
    const PricePass::Report empty = RunPass();
    EXPECT_EQ(empty.outcome, PricePass::Outcome::NothingToPrice);
    EXPECT_EQ(state.LastPriceRefresh.load(), 0);

    // The login's listing: auctions hours away, every High Bid filled in. Only the time since
    // the last pass can make a pass due, and there has been none: the prices come at once.
    localNow += 10;
    Fill({Row(kUsItem, "0.00", ServiceNow() + 7200),
          Row(kSecondUsItem, "0.00", ServiceNow() + 9000)});
    const PricePass::Report first = RunPass();
    EXPECT_EQ(first.outcome, PricePass::Outcome::Done);
    EXPECT_EQ(Cell(1, 3), kUsPrice);
    EXPECT_EQ(Cell(2, 3), kSecondUsPrice);
    EXPECT_EQ(state.LastPriceRefresh.load(), ServiceNow());
}

TEST_F(PricePassTest, ConnectFailureChangesNothing)
{
    const int closedPort = ClosedPort();
    ASSERT_GT(closedPort, 0);
    tzm::Endpoints closed = endpoints;
    closed.auctionPort = closedPort;
    MakeForm(closed);
    Fill({Row(kUsItem, "3.00", ServiceNow() + 100)});
    form->SetStatusText(0, QStringLiteral("before"));
    state.LastPriceRefresh = 123;

    const PricePass::Report report = RunPass();
    EXPECT_EQ(report.outcome, PricePass::Outcome::ConnectFailed);
    EXPECT_EQ(Status(), "before");
    EXPECT_EQ(Cell(1, 3), "3.00");
    EXPECT_EQ(state.LastPriceRefresh.load(), 123);
    EXPECT_TRUE(Pauses().empty());
}

TEST_F(PricePassTest, HostileItemIdNeverChangesHostOrPath)
{
    const std::string hostile = "1&item=2/../../__admin/reset?x=1#frag ment";
    Fill({Row(hostile, "5.00", ServiceNow() + 100)});

    RunPass();
    const auto log = sandbox().Log();
    ASSERT_EQ(log.size(), 1u); // an unknown item's page: no label, no further request
    EXPECT_EQ(log[0].host, UsHost());
    EXPECT_EQ(PathOf(log[0].target), "/itm/ws/eBayISAPI.dll");
    const std::string prefix = "/itm/ws/eBayISAPI.dll?ViewItem&item=";
    ASSERT_EQ(log[0].target.compare(0, prefix.size(), prefix), 0) << log[0].target;
    EXPECT_EQ(log[0].target.substr(prefix.size()).find_first_of("&/?# "), std::string::npos)
        << log[0].target;
    const auto recorded = Pauses();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].status, "Error 359: Current bid not found for item 1: " + hostile);
}

TEST_F(PricePassTest, OnlyOnePassRunsAtATime)
{
    state.VariableRefresh = false; // both passes are due
    Fill(
        {Row(kUsItem, "0.00", ServiceNow() + 100), Row(kSecondUsItem, "0.00", ServiceNow() + 100)});
    sandbox().Fault("page-us", "delay", 1, 800);

    std::atomic<int> done{0};
    std::thread first([&] {
        pass->Run();
        ++done;
    });
    EXPECT_TRUE(WaitForRequests(1));
    std::thread second([&] {
        form->Prices().Run();
        ++done;
    });
    EXPECT_TRUE(WaitUntil([&] { return done.load() == 2; }, 30s));
    first.join();
    second.join();

    // The second pass began only after the first had read both rows.
    EXPECT_EQ(Requests(), (RequestList{{UsHost(), Request1(kUsItem)},
                                       {UsHost(), Request1(kSecondUsItem)},
                                       {UsHost(), Request1(kUsItem)},
                                       {UsHost(), Request1(kSecondUsItem)}}));
}

TEST_F(PricePassTest, ShutdownEndsThePassBetweenRows)
{
    pass->SetPause(nullptr); // the real pause
    Fill({Row(kUsItem, "0.00", ServiceNow() + 100), Row(kSecondUsItem, "0.00", ServiceNow() + 100),
          Row(kUnknownItem, "0.00", ServiceNow() + 100)});
    sandbox().Fault("page-us", "stall", 1);

    std::atomic<bool> done{false};
    PricePass::Report report;
    std::thread worker([&] {
        report = pass->Run();
        done = true;
    });
    EXPECT_TRUE(WaitForRequests(1));
    form->Prices().Cancel();
    // The stalled transfer would otherwise hold the pass for its whole timeout.
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 5s));
    worker.join();
    Settle();

    EXPECT_EQ(report.outcome, PricePass::Outcome::Stopped);
    EXPECT_EQ(Requests(), (RequestList{{UsHost(), Request1(kUsItem)}})); // no fallback, no next row
    EXPECT_EQ(Cell(1, 3), "0.00");
    EXPECT_NE(Status(), "Done refreshing prices.");

    // Later passes end at once.
    EXPECT_EQ(RunPass().outcome, PricePass::Outcome::Stopped);
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(PricePassTest, GuiShutdownStopsThePassBeforeItsNextRow)
{
    pass->SetPause([](std::chrono::milliseconds) { tzm::BeginGuiShutdown(); });
    Fill({Row(kUnknownItem, "0.00", ServiceNow() + 100), Row(kUsItem, "0.00", ServiceNow() + 100)});

    EXPECT_EQ(RunPass().outcome, PricePass::Outcome::Stopped);
    EXPECT_EQ(Requests(), (RequestList{{UsHost(), Request1(kUnknownItem)}}));
    tzm::ResetGuiShutdown();
}

TEST_F(PricePassTest, WorkersReachThePassThroughTheMainWindow)
{
    // Button2Click without an override is the pass.
    tzm::test::OverrideOperation(*form, tzm::test::Op::PricePass, {});
    Fill({Row(kUsItem, "0.00", ServiceNow() + 100)});
    std::atomic<bool> done{false};
    std::thread worker([&] {
        form->Button2Click();
        done = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 30s));
    worker.join();
    EXPECT_EQ(Cell(1, 3), kUsPrice);
}

// The round itself, as tovak-cli watch runs it: plain rows, the rules as parameters.
class PriceRoundTest : public PricePassTest
{
protected:
    tzm::PriceRoundResult Round(RowsTable& table, const tzm::PriceRoundRules& rules, int port = 0)
    {
        tzm::AuctionHosts hosts = tzm::AuctionHostsOf(endpoints);
        if (port != 0)
            hosts.port = port;
        tzm::HttpClient client(tzm::ItemPageClientOptions(hosts));
        return tzm::RunPriceRound(client, hosts, rules, table, [] { return false; });
    }
};

TEST_F(PriceRoundTest, TheRulesAreTheCallersChoice)
{
    using Outcome = tzm::PriceRoundResult::Outcome;
    // Two hours to go, priced 10 s ago: only a round without the due check fetches.
    const std::int32_t now = 1'800'000'000;
    struct Case {
        const char* name;
        bool dueCheck;
        bool pauseAfterFailure;
        Outcome outcome;
        std::size_t requests;
        std::size_t pauses;
    };
    const Case cases[] = {
        {"variable schedule, not due", true, true, Outcome::NotDue, 0, 0},
        {"fixed schedule, with pauses", false, true, Outcome::Done, 2, 1},
        {"fixed schedule, no pauses", false, false, Outcome::Done, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox().Reset();
        RowsTable table;
        table.serviceNow = now;
        table.lastRound = now - 10;
        table.rows = {Row(kUnknownItem, "1.00", now + 7200), Row(kUsItem, "1.00", now + 7200)};
        tzm::PriceRoundRules rules;
        rules.dueCheck = c.dueCheck;
        rules.pauseAfterFailure = c.pauseAfterFailure;

        const tzm::PriceRoundResult result = Round(table, rules);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(Requests().size(), c.requests);
        EXPECT_EQ(table.pausedAfter.size(), c.pauses);
        if (c.outcome != Outcome::Done) {
            EXPECT_TRUE(table.statuses.empty());
            EXPECT_EQ(table.lastRound, now - 10);
            continue;
        }
        EXPECT_EQ(table.rows[1].highBid, kUsPrice);
        EXPECT_TRUE(result.changed);
        EXPECT_EQ(table.changedCalls, 1);
        EXPECT_EQ(table.statuses,
                  (std::vector<std::string>{
                      std::string("Refreshing price for item ") + kUnknownItem + "...",
                      std::string("Error 359: Current bid not found for item 1: ") + kUnknownItem,
                      std::string("Refreshing price for item ") + kUsItem + "...",
                      "Done refreshing prices."}));
        if (c.pauseAfterFailure) {
            EXPECT_EQ(table.pausedAfter[0],
                      std::string("Error 359: Current bid not found for item 1: ") + kUnknownItem);
        }
    }
}

TEST_F(PriceRoundTest, ARoundIsDatedAtItsFirstListedRowAndNeverWithout)
{
    CountingListener site;
    ASSERT_GT(site.port(), 0);
    const std::int32_t now = 1'800'000'000;

    // Rows without an item: nothing to price, under either rule; no connection, no date.
    for (const bool dueCheck : {true, false}) {
        RowsTable empty;
        empty.serviceNow = now;
        empty.rows = {Row("", "", 0, ""), Row("", "", 0, "")};
        tzm::PriceRoundRules rules;
        rules.dueCheck = dueCheck;
        EXPECT_EQ(Round(empty, rules, site.port()).outcome,
                  tzm::PriceRoundResult::Outcome::NothingToPrice);
        EXPECT_TRUE(empty.dated.empty());
        EXPECT_TRUE(empty.statuses.empty());
    }
    EXPECT_EQ(site.connections(), 0);

    // An empty row before a listed one: the round is dated once, at the clock read after
    // connecting, and the empty row asks for no page.
    RowsTable table;
    table.serviceNow = now;
    table.rows = {Row("", "", 0, ""), Row(kUsItem, "", now + 100)};
    EXPECT_EQ(Round(table, tzm::PriceRoundRules{}).outcome, tzm::PriceRoundResult::Outcome::Done);
    EXPECT_EQ(table.dated, (std::vector<std::int32_t>{now}));
    EXPECT_EQ(table.rows[1].highBid, kUsPrice);
    EXPECT_EQ(Requests(), (RequestList{{UsHost(), Request1(kUsItem)}}));
}

TEST_F(PriceRoundTest, AFailedPageMarksTheRowNotAvailable)
{
    sandbox().Fault("page-us", "status500", 1);
    sandbox().Fault("page-motors", "status500", 1);
    sandbox().Fault("page-de", "status500", 1);
    RowsTable table;
    table.rows = {Row(kUsItem, "5.00", table.serviceNow + 100)};
    const tzm::PriceRoundResult result = Round(table, tzm::PriceRoundRules{});
    EXPECT_EQ(result.outcome, tzm::PriceRoundResult::Outcome::Done);
    EXPECT_FALSE(result.changed); // "N/A" is no price
    EXPECT_EQ(table.rows[0].highBid, "N/A");
    EXPECT_EQ(table.pausedAfter,
              (std::vector<std::string>{std::string("Error 281 for ") + kUsItem + "..."}));
}

} // namespace
