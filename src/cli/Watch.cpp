#include "cli/Watch.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

#include "cli/CliText.h"
#include "cli/ExitCode.h"
#include "platform/HttpClient.h"
#include "prices/DueCheck.h"
#include "prices/ItemPageFetch.h"
#include "prices/PriceExtractor.h"
#include "text/Latin1.h"

namespace tzm::cli
{
namespace
{

constexpr std::string_view kNotAvailable = "N/A";

// SIGINT and SIGTERM, blocked in every thread (threads made later inherit the mask) and taken
// by a thread of their own, which wakes the waiting round and cancels the transfer under way.
class StopSignals
{
public:
    explicit StopSignals(std::function<void()> onStop) : m_onStop(std::move(onStop))
    {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        m_thread = std::thread([this] { Listen(); });
    }
    // The signals stay blocked: the process ends next, and a second Ctrl-C must not kill it
    // with another code on the way out.
    ~StopSignals()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_thread.join();
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool Stopped() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopped;
    }
    // Waits for the duration; true as soon as a signal has come.
    bool WaitFor(std::chrono::milliseconds duration)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_wake.wait_for(lock, duration, [this] { return m_stopped; });
    }

private:
    void Listen()
    {
        // How often the thread looks whether the watch has ended.
        const timespec step{0, 100'000'000};
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_quit)
                    return;
            }
            if (sigtimedwait(&m_signals, nullptr, &step) < 0)
                continue;
            bool first = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                first = !m_stopped;
                m_stopped = true;
            }
            m_wake.notify_all();
            if (first)
                m_onStop();
        }
    }

    std::function<void()> m_onStop;
    sigset_t m_signals;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    bool m_quit = false;
    std::thread m_thread;
};

void Note(std::FILE* err, const std::string& utf8)
{
    const std::string text = "tovak-cli: " + utf8 + "\n";
    std::fwrite(text.data(), 1, text.size(), err);
    std::fflush(err);
}

// The price pass of the window's refresh over the listed rows: the same due check, the same
// requests, a failed page makes the high bid "N/A". Rows are read as the grid's rows are.
void ReadPrices(HttpClient& client, const AuctionHosts& hosts, SnipeLook& look,
                std::int32_t& lastPass, const std::function<bool()>& stopping, std::FILE* err)
{
    std::vector<DueRow> due;
    due.reserve(look.rows.size());
    for (const SnipeRow& row : look.rows)
        due.push_back(DueRow{row.highBid.empty(), true, row.endTime});
    const auto now = static_cast<std::int32_t>(look.serviceNow);
    if (look.rows.empty() || !IsPassDue(true, due, now, lastPass))
        return;
    const HttpResult connected = ConnectToAuctionSite(client, hosts);
    if (!connected.ok()) {
        if (!stopping())
            Note(err, Latin1ToUtf8("Refreshing prices failed: " + DescribeHttpError(connected)));
        return;
    }
    lastPass = now;
    for (SnipeRow& row : look.rows) {
        if (stopping())
            break;
        if (row.itemId.empty())
            continue;
        const ItemPage fetched = FetchItemPage(client, hosts, row.itemId, stopping);
        if (fetched.stopped)
            break;
        if (fetched.error != 0) {
            row.highBid = std::string(kNotAvailable);
            continue;
        }
        const PriceResult price = ExtractPrice(fetched.page);
        if (price.outcome == PriceOutcome::PriceFound && !row.timeToEnd.empty())
            row.highBid = price.price;
    }
    client.Disconnect();
}

// A JSON string of 8-bit text, as UTF-8.
std::string JsonString(const std::string& latin1)
{
    const QByteArray array =
        QJsonDocument(QJsonArray{FromLatin1(latin1)}).toJson(QJsonDocument::Compact);
    // ["..."] without its brackets.
    return array.mid(1, array.size() - 2).toStdString();
}

} // namespace

std::string WatchLine(const SnipeEvent& event, const std::string& at, bool json)
{
    const std::string name(EventName(event.kind));
    const bool summary = event.kind == SnipeEventKind::StartSummary;
    if (!json) {
        std::string body = EventBodyText(event);
        for (std::size_t pos = body.find('\n'); pos != std::string::npos;
             pos = body.find('\n', pos))
            body.replace(pos, 1, ", ");
        std::string line = at + " " + name;
        if (!event.itemId.empty())
            line += " " + Latin1ToUtf8(event.itemId);
        return line + " " + Latin1ToUtf8(EventSummaryText(event)) + ": " + Latin1ToUtf8(body);
    }
    std::string line =
        "{\"event\":" + JsonString(name) + ",\"itemId\":" + JsonString(event.itemId) +
        ",\"title\":" + JsonString(summary ? EventSummaryText(event) : event.title) +
        ",\"highBid\":" + JsonString(event.highBid) + ",\"maxBid\":" + JsonString(event.maxBid) +
        ",\"timeToEnd\":" + JsonString(event.timeToEnd) +
        ",\"status\":" + JsonString(event.status) + ",\"at\":" + JsonString(at);
    if (summary)
        line += ",\"count\":" + std::to_string(event.count);
    return line + "}";
}

int RunWatch(const WatchOptions& options, const Endpoints& endpoints, const WatchService& service,
             std::FILE* out, std::FILE* err)
{
    HttpClient pages(ItemPageClientOptions(AuctionHostsOf(endpoints)));
    StopSignals stop([&] {
        service.cancel();
        pages.Cancel();
    });
    const auto stopping = [&stop] { return stop.Stopped(); };

    bool comments = false;
    if (const std::optional<int> failed = service.retrieveSettings(comments))
        return stopping() ? kExitSuccess : *failed;

    const AuctionHosts hosts = AuctionHostsOf(endpoints);
    SnipeWatch watch;
    std::int32_t lastPass = 0;
    for (int round = 1;; ++round) {
        SnipeLook look;
        const std::optional<int> failed = service.list(comments, look);
        if (stopping())
            return kExitSuccess;
        if (failed && round == 1)
            return *failed;
        if (failed) {
            Note(err, "round " + std::to_string(round) + " failed; the next one follows in " +
                          std::to_string(options.intervalSeconds) + " seconds");
        } else {
            ReadPrices(pages, hosts, look, lastPass, stopping, err);
            if (stopping())
                return kExitSuccess;
            if (service.pricesRead)
                service.pricesRead(look);
            const std::string at =
                QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
            SnipeWatchStep step = NextSnipeEvents(watch, look);
            watch = std::move(step.next);
            for (const SnipeEvent& event : step.events) {
                const std::string line = WatchLine(event, at, options.json) + "\n";
                std::fwrite(line.data(), 1, line.size(), out);
            }
            std::fflush(out);
        }
        if (options.rounds > 0 && round >= options.rounds)
            return kExitSuccess;
        if (stop.WaitFor(std::chrono::seconds(options.intervalSeconds)))
            return kExitSuccess;
    }
}

} // namespace tzm::cli
