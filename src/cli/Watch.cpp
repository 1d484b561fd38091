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
#include "prices/ItemPageFetch.h"
#include "prices/PriceRound.h"
#include "text/Latin1.h"

namespace tzm::cli
{
namespace
{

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

// The listed rows as the price round reads and writes them. The watch reads prices as the
// window's default schedule does ("Variable (default)": the due check is on), pauses after a
// failed page as the window does (the site is no less loaded for a script), and dates a round
// at its first listed row on the service clock of the round's listing. Its status texts go
// where the command's other status texts go (standard error with --verbose).
class LookTable final : public PriceRoundTable
{
public:
    LookTable(SnipeLook& look, std::int32_t& lastRound,
              const std::function<void(const std::string&)>& status,
              std::function<void(std::chrono::milliseconds)> pause)
        : m_look(look), m_lastRound(lastRound), m_status(status), m_pause(std::move(pause))
    {
    }

    std::optional<Snapshot> Read() override
    {
        Snapshot snapshot;
        snapshot.serviceNow = m_look.serviceNow;
        snapshot.rows.reserve(m_look.rows.size());
        for (const SnipeRow& row : m_look.rows)
            snapshot.rows.push_back(
                PriceRoundRow{row.itemId, row.highBid.empty(), true, row.endTime});
        return snapshot;
    }
    bool ItemIdAt(std::size_t index, bool& more, std::string& itemId) override
    {
        more = index < m_look.rows.size();
        if (more)
            itemId = m_look.rows[index].itemId;
        return true;
    }
    std::optional<std::int64_t> ServiceNow() override { return m_look.serviceNow; }
    std::int32_t LastRoundAt() override { return m_lastRound; }
    void SetLastRoundAt(std::int32_t serviceSeconds) override { m_lastRound = serviceSeconds; }
    bool WriteHighBid(std::size_t index, const std::string& itemId, const std::string& text,
                      bool isPrice) override
    {
        if (index >= m_look.rows.size())
            return false;
        SnipeRow& row = m_look.rows[index];
        if (row.itemId != itemId || (isPrice && row.timeToEnd.empty()) || row.highBid == text)
            return false;
        row.highBid = text;
        return true;
    }
    void Status(const std::string& latin1Text) override
    {
        if (m_status)
            m_status(latin1Text);
    }
    void Pause(std::chrono::milliseconds duration) override { m_pause(duration); }

private:
    SnipeLook& m_look;
    std::int32_t& m_lastRound;
    const std::function<void(const std::string&)>& m_status;
    std::function<void(std::chrono::milliseconds)> m_pause;
};

// A JSON string of 8-bit text, as UTF-8.
std::string JsonString(const std::string& latin1)
{
    const QByteArray array =
        QJsonDocument(QJsonArray{FromLatin1(latin1)}).toJson(QJsonDocument::Compact);
    // ["..."] without its brackets.
    return EscapeJsonControls(array.mid(1, array.size() - 2).toStdString());
}

} // namespace

std::string WatchLine(const SnipeEvent& event, const std::string& at, bool json)
{
    const std::string name(EventName(event.kind));
    const bool summary = event.kind == SnipeEventKind::StartSummary;
    if (!json) {
        // One line on a terminal: what came from outside shows its control bytes as escapes,
        // as list's table does; the summary's titles are joined here, not by their own breaks.
        const auto shown = [](const std::string& latin1) {
            return ShownUtf8(latin1, LineBreaks::Escape);
        };
        std::string body;
        if (summary) {
            for (const std::string& title : event.titles)
                body += (body.empty() ? "" : ", ") + shown(title);
            const std::size_t named = event.titles.size();
            if (static_cast<std::size_t>(event.count) > named)
                body += ", and " + std::to_string(static_cast<std::size_t>(event.count) - named) +
                        " more";
        } else {
            body = shown(EventBodyText(event));
        }
        std::string line = at + " " + name;
        if (!event.itemId.empty())
            line += " " + shown(event.itemId);
        return line + " " + shown(EventSummaryText(event)) + ": " + body;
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
            LookTable table(look, lastPass, service.status,
                            [&stop](std::chrono::milliseconds pause) { stop.WaitFor(pause); });
            const PriceRoundResult prices =
                RunPriceRound(pages, hosts, PriceRoundRules{}, table, stopping);
            if (prices.outcome == PriceRoundResult::Outcome::ConnectFailed)
                Note(err, Latin1ToUtf8("Refreshing prices failed: " + prices.failure));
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
