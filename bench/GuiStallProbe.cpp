// The longest stall of the GUI thread while the main window lists 4,095 snipes from
// tovak-sandbox and then runs the price pass over all of them, as "Refresh Tovak Status" does.
// A 5 ms timer on the GUI thread notes the gap since its last tick; whatever the gap exceeds
// 5 ms by is time the event loop was held (a hand-off, the grid apply, a countdown tick, a
// repaint).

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
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LoadData.h"
#include "SandboxProcess.h"
#include "service/AppState.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "platform/Endpoints.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "service/FormEncoding.h"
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
bool Serve(const std::function<bool()>& done, std::chrono::seconds deadline)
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
