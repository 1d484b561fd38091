// The longest stall of the GUI thread against tovak-sandbox: while the main window lists 4,095
// snipes and then runs the price pass over all of them, as "Refresh Tovak Status" does; while a
// login waits 5 s for its settings answer; while each watchlist import waits 5 s for its answer;
// and when the window is closed during a settings request that the service never answers.
// A 5 ms timer on the GUI thread notes the gap since its last tick; whatever the gap exceeds
// 5 ms by is time the event loop was held (a hand-off, the grid apply, a countdown tick, a
// repaint, a close).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoadData.h"
#include "SandboxProcess.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "platform/Endpoints.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "service/AppState.h"
#include "service/FormEncoding.h"
#include "service/Unit2.h"
#include "snipes/Unit4.h"

namespace
{

// Gaps between the ticks of a 5 ms timer, split by what the window was doing.
class GapProbe
{
public:
    explicit GapProbe(std::function<bool()> inPricePass) : m_inPricePass(std::move(inPricePass))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }

    double MaxMs(int phase) const { return m_max[phase] / 1e6; }
    double MaxMs() const { return std::max(MaxMs(0), MaxMs(1)); }
    double PercentileMs(double p) const
    {
        std::vector<qint64> sorted = m_gaps;
        if (sorted.empty())
            return 0;
        std::sort(sorted.begin(), sorted.end());
        const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
        return sorted[at] / 1e6;
    }
    std::size_t Ticks() const { return m_gaps.size(); }

private:
    void Tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 gap = now - m_last;
        m_last = now;
        m_gaps.push_back(gap);
        const int phase = m_inPricePass() ? 1 : 0;
        m_max[phase] = std::max(m_max[phase], gap);
    }

    std::function<bool()> m_inPricePass;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<qint64> m_gaps;
    qint64 m_max[2] = {0, 0};
};

// Runs the event loop until done() holds or the deadline passes.
bool Serve(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(deadline), &loop,
                       [&loop] { loop.quit(); });
    check.start();
    loop.exec();
    return done();
}

std::size_t Requests(tzm::test::SandboxProcess& sandbox, const std::string& part)
{
    std::size_t count = 0;
    for (const auto& entry : sandbox.Log())
        count += entry.target.find(part) != std::string::npos ? 1 : 0;
    return count;
}

std::size_t PageRequests(tzm::test::SandboxProcess& sandbox)
{
    std::size_t pages = 0;
    for (const auto& entry : sandbox.Log())
        pages += entry.target.find("ViewItem&item=") != std::string::npos ? 1 : 0;
    return pages;
}

void BM_GuiStallDuringRefreshOf4095Rows(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string dataFile = dir.path().toStdString() + "/load.json";
    std::ofstream(dataFile) << tzm::bench::LoadDataJson();
    // No tovak.ini here: the window asks for nothing at its first show.
    QDir::setCurrent(dir.path());
    tzm::test::SandboxOptions options;
    options.dataFile = dataFile;
    tzm::test::SandboxProcess sandbox(options);
    const tzm::EndpointsLoad load = tzm::LoadEndpoints(sandbox.configFile());
    if (!load.endpoints) {
        state.SkipWithError(load.error.c_str());
        return;
    }
    std::atomic<int> messages{0};
    tzm::SetErrorRecorder([&messages](const std::string&) { ++messages; });

    for (auto _ : state) {
        tzm::ResetGuiShutdown();
        tzm::AppState appState;
        appState.RefreshIntervalSeconds = 3600; // only the refresh's own pass
        tzm::TForm1 form1(appState, *load.endpoints);
        tzm::TForm4 form4(appState, &form1);
        tzm::Forms forms;
        forms.Form1 = &form1;
        forms.Form4 = &form4;
        tzm::ConnectForms(forms);
        form1.show();
        appState.setCredentials(
            {tzm::FormEncode(tzm::bench::kLoadUser), tzm::FormEncode(tzm::bench::kLoadPassword)});
        form1.Button7Click();                                 // the settings, as at start-up
        Serve([] { return false; }, std::chrono::seconds(1)); // let the window settle
        sandbox.ClearLog();

        GapProbe probe([&form1] { return !form1.StatusText(0).isEmpty(); });
        QElapsedTimer took;
        probe.Start();
        took.start();
        form1.Button4Click();
        const bool done = Serve(
            [&] { return appState.RefreshRequested.load() == 0 && form1.Button4->isEnabled(); },
            std::chrono::seconds(900));
        probe.Stop();
        state.SetIterationTime(static_cast<double>(took.elapsed()) / 1000.0);

        const int rows = form1.Grid().GridRowCount() - 1;
        state.counters["rows"] = rows;
        state.counters["pages"] = static_cast<double>(PageRequests(sandbox));
        state.counters["max_gap_ms"] = probe.MaxMs();
        state.counters["max_gap_listing_ms"] = probe.MaxMs(0);
        state.counters["max_gap_pass_ms"] = probe.MaxMs(1);
        state.counters["p99_gap_ms"] = probe.PercentileMs(0.99);
        state.counters["p50_gap_ms"] = probe.PercentileMs(0.5);
        state.counters["ticks"] = static_cast<double>(probe.Ticks());
        state.counters["messages"] = messages.load();
        form1.close();
        if (!done)
            state.SkipWithError("the refresh did not end");
        else if (rows != tzm::bench::kFullGrid)
            state.SkipWithError("the grid does not hold 4,095 rows");
    }
    tzm::SetErrorRecorder({});
}
BENCHMARK(BM_GuiStallDuringRefreshOf4095Rows)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The sandbox with the load data and the program's windows as a user meets them: the main
// window shown and the credentials dialog, wired as main() wires them. The "empty user" has the
// load user's settings (mirror and comments) and no snipes, so that a login's or an import's
// own listing stays short and the figure is the wait.
struct Session {
    Session()
    {
        dataFile = dir.path().toStdString() + "/load.json";
        std::ofstream(dataFile) << tzm::bench::LoadDataJson();
        QDir::setCurrent(dir.path()); // no tovak.ini: the first show asks for credentials
        tzm::test::SandboxOptions options;
        options.dataFile = dataFile;
        sandbox = std::make_unique<tzm::test::SandboxProcess>(options);
        const tzm::EndpointsLoad load = tzm::LoadEndpoints(sandbox->configFile());
        if (load.endpoints)
            endpoints = *load.endpoints;
        else
            error = load.error;
        tzm::SetErrorRecorder([this](const std::string&) { ++messages; });
    }
    ~Session() { tzm::SetErrorRecorder({}); }

    QTemporaryDir dir;
    std::string dataFile;
    std::unique_ptr<tzm::test::SandboxProcess> sandbox;
    tzm::Endpoints endpoints;
    std::string error;
    std::atomic<int> messages{0};
};

// Made after tzm::ResetGuiShutdown(): the previous iteration's close ended the GUI hand-offs.
struct Program {
    explicit Program(const tzm::Endpoints& endpoints)
        : form1(state, endpoints), form2(state, &form1), form4(state, &form1)
    {
        state.RefreshIntervalSeconds = 3600; // only the refresh's own pass
        tzm::Forms forms;
        forms.Form1 = &form1;
        forms.Form2 = &form2;
        forms.Form4 = &form4;
        tzm::ConnectForms(forms);
        form1.show();
    }
    bool Idle() { return state.RefreshRequested.load() == 0 && form1.Button4->isEnabled(); }

    tzm::AppState state;
    tzm::TForm1 form1;
    tzm::TForm2 form2;
    tzm::TForm4 form4;
};

void Report(benchmark::State& state, const GapProbe& probe, const QElapsedTimer& took)
{
    state.SetIterationTime(static_cast<double>(took.elapsed()) / 1000.0);
    state.counters["max_gap_ms"] = probe.MaxMs();
    state.counters["max_gap_waiting_ms"] = probe.MaxMs(0);
    state.counters["max_gap_after_ms"] = probe.MaxMs(1);
    state.counters["p99_gap_ms"] = probe.PercentileMs(0.99);
    state.counters["ticks"] = static_cast<double>(probe.Ticks());
}

// (a) The credentials dialog's OK with the settings answer 5 s late, up to the end of the
// refresh that follows. Phase 0 is the wait for the answer, phase 1 what follows it.
void BM_GuiStallDuringLoginWithSettingsDelayed5s(benchmark::State& state)
{
    Session session;
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    for (auto _ : state) {
        session.sandbox->Reset();
        tzm::ResetGuiShutdown();
        Program program(session.endpoints);
        Serve([] { return false; }, std::chrono::milliseconds(500)); // let the window settle
        session.sandbox->Fault("settings", "delay", 1, 5000);
        program.form2.Edit1->setText(QString::fromLatin1(tzm::bench::kEmptyUser));
        program.form2.Edit2->setText(QString::fromLatin1(tzm::bench::kEmptyPassword));

        GapProbe probe([&program] { return program.state.MirrorEnabled.load(); });
        QElapsedTimer took;
        probe.Start();
        took.start();
        program.form2.Button1Click();
        state.counters["ok_ms"] = static_cast<double>(took.nsecsElapsed()) / 1e6;
        const bool done =
            Serve([&] { return program.state.MirrorEnabled.load() && program.Idle(); },
                  std::chrono::seconds(60));
        probe.Stop();
        Report(state, probe, took);
        state.counters["messages"] = session.messages.load();
        program.form1.close();
        if (!done)
            state.SkipWithError("the login did not end");
    }
}
BENCHMARK(BM_GuiStallDuringLoginWithSettingsDelayed5s)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// (b) Each import with its answer 5 s late, up to the controls enabled after its listing
// (argument 0: the eBay watchlist, which this account has none of, so it is refused; 1: the
// Tovak list). Phase 0 is the wait, phase 1 from the "done" text on.
void BM_GuiStallDuringImportDelayed5s(benchmark::State& state)
{
    const bool tovakList = state.range(0) == 1;
    Session session;
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    for (auto _ : state) {
        session.sandbox->Reset();
        tzm::ResetGuiShutdown();
        Program program(session.endpoints);
        program.state.setCredentials(
            {tzm::FormEncode(tzm::bench::kEmptyUser), tzm::FormEncode(tzm::bench::kEmptyPassword)});
        Serve([] { return false; }, std::chrono::milliseconds(500));
        session.sandbox->Fault(tovakList ? "importtovaklist" : "importwatchlist", "delay", 1, 5000);
        const auto saysDone = [&program] { return program.form1.StatusText(1).endsWith("done"); };

        GapProbe probe(saysDone);
        QElapsedTimer took;
        probe.Start();
        took.start();
        if (tovakList)
            program.form1.ImportTovakWatchlist1Click();
        else
            program.form1.ImporteBayWatchlist1Click();
        state.counters["click_ms"] = static_cast<double>(took.nsecsElapsed()) / 1e6;
        const bool done =
            Serve([&] { return saysDone() && program.Idle(); }, std::chrono::seconds(60));
        probe.Stop();
        Report(state, probe, took);
        state.counters["messages"] = session.messages.load();
        program.form1.close();
        if (!done)
            state.SkipWithError("the import did not end");
    }
}
BENCHMARK(BM_GuiStallDuringImportDelayed5s)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// (c) Closing the main window while a login's settings request is held by the service: from
// the close until 200 ms after it. The close itself ends the transfer and joins the workers.
void BM_GuiStallClosingDuringStalledSettings(benchmark::State& state)
{
    Session session;
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    for (auto _ : state) {
        session.sandbox->Reset();
        bool inRequest = false;
        tzm::ResetGuiShutdown();
        {
            Program program(session.endpoints);
            Serve([] { return false; }, std::chrono::milliseconds(500));
            session.sandbox->Fault("settings", "stall");
            program.form2.Edit1->setText(QString::fromLatin1(tzm::bench::kEmptyUser));
            program.form2.Edit2->setText(QString::fromLatin1(tzm::bench::kEmptyPassword));
            program.form2.Button1Click();
            QElapsedTimer look;
            look.start();
            // The log is read at most every 100 ms; once seen, the request stays seen.
            inRequest = Serve(
                [&] {
                    if (!inRequest && look.elapsed() >= 100) {
                        look.restart();
                        inRequest = Requests(*session.sandbox, "&getsettings=1") == 1;
                    }
                    return inRequest;
                },
                std::chrono::seconds(30));

            GapProbe probe([] { return false; });
            QElapsedTimer took;
            probe.Start();
            took.start();
            program.form1.close();
            state.counters["close_ms"] = static_cast<double>(took.nsecsElapsed()) / 1e6;
            Serve([] { return false; }, std::chrono::milliseconds(200));
            probe.Stop();
            Report(state, probe, took);
        }
        session.sandbox->Reset(); // lets the held request go
        if (!inRequest)
            state.SkipWithError("the settings request never reached the service");
    }
}
BENCHMARK(BM_GuiStallClosingDuringStalledSettings)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZM_SANDBOX"))
        qputenv("TZM_SANDBOX", TZM_SANDBOX_PATH);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
