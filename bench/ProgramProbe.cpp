// The real program, started with a remembered login against tovak-sandbox, as a user starts it:
// - start-up: from starting the process to the settings request, which the main window sends
//   once it is shown (the window's first show loads the login and asks at once);
// - peak memory: the kernel's high-water mark of the resident set (what `/usr/bin/time -v`
//   reports as "Maximum resident set size") once 4,095 snipes are listed and priced, and for an
//   account with no snipes, the baseline the full grid adds to.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LoadData.h"
#include "ProcessMemory.h"
#include "SandboxProcess.h"
#include "service/CredentialsStore.h"
#include "service/FormEncoding.h"

namespace
{

std::size_t Count(const std::vector<tzm::test::SandboxProcess::LoggedRequest>& log,
                  const char* target)
{
    std::size_t count = 0;
    for (const auto& entry : log)
        count += entry.target.find(target) != std::string::npos ? 1 : 0;
    return count;
}

bool WaitFor(const std::function<bool()>& done, int seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000LL)
            return false;
        QThread::msleep(250);
    }
    return true;
}

// A temporary home with the remembered login, as a user who ticked "remember" left it, and a
// sandbox serving the data; Start() runs the program there.
class ProgramHome
{
public:
    ProgramHome(const std::string& dataJson, const char* user, const char* password)
        : m_sandbox(tzm::test::SandboxData{dataJson})
    {
        const tzm::Credentials login{tzm::FormEncode(user), tzm::FormEncode(password)};
        // The program's own loader finds it with the key it makes in this XDG_DATA_HOME.
        qputenv("XDG_DATA_HOME", DataHome().c_str());
        // No session bus: the key file, never the desktop keyring of whoever runs the probe.
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + DataHome() + "/no-bus").c_str());
        m_ready = tzm::SaveCredentialsFile(login, Work() + "/tovak.ini").outcome ==
                  tzm::CredentialsSave::Written;
    }

    bool Ready() const { return m_ready; }
    tzm::test::SandboxProcess& Sandbox() { return m_sandbox; }

    std::unique_ptr<tzm::test::ChildProcess> Start()
    {
        tzm::test::ChildOptions options;
        options.workDir = Work();
        options.environment = {"QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=" + DataHome()};
        return std::make_unique<tzm::test::ChildProcess>(
            std::vector<std::string>{TZM_MANAGER_PATH, "--config", m_sandbox.configFile()},
            options);
    }

private:
    std::string Work() const { return m_dir.path().toStdString(); }
    std::string DataHome() const { return Work() + "/data"; }

    QTemporaryDir m_dir;
    tzm::test::SandboxProcess m_sandbox;
    bool m_ready = false;
};

void RunProgram(benchmark::State& state, const char* user, const char* password, int snipes)
{
    ProgramHome home(tzm::bench::LoadDataJson(), user, password);
    if (!home.Ready()) {
        state.SkipWithError("tovak.ini could not be written");
        return;
    }
    tzm::test::SandboxProcess& sandbox = home.Sandbox();

    for (auto _ : state) {
        sandbox.ClearLog();
        QElapsedTimer took;
        took.start();
        const auto manager = home.Start();
        if (!manager->Started()) {
            state.SkipWithError("the program did not start");
            break;
        }
        const pid_t pid = manager->Pid();
        // Listed: the mirror list has arrived and the grid is filled before the pass's first
        // page (or, with no snipes, before the pass ends without one).
        double listed = 0;
        const bool passDone = WaitFor(
            [&] {
                const auto log = sandbox.Log();
                const std::size_t pages = Count(log, "ViewItem&item=");
                if (listed == 0 && Count(log, "listsnipesmirror=1") > 0 &&
                    (pages > 0 || snipes == 0))
                    listed = tzm::test::StatusMegabytes(pid, "VmHWM");
                return listed > 0 && pages >= static_cast<std::size_t>(snipes);
            },
            900);
        // The last page's price is written a moment after its request.
        QThread::msleep(1000);
        state.SetIterationTime(static_cast<double>(took.elapsed()) / 1000.0);
        state.counters["peak_rss_MB"] = tzm::test::StatusMegabytes(pid, "VmHWM");
        state.counters["peak_rss_listed_MB"] = listed;
        state.counters["rss_end_MB"] = tzm::test::StatusMegabytes(pid, "VmRSS");
        state.counters["pages"] = static_cast<double>(Count(sandbox.Log(), "ViewItem&item="));
        manager->Stop(SIGTERM);
        if (!passDone)
            state.SkipWithError("the program did not list and price every snipe in time");
    }
}

// The windows of a start are up when the settings request arrives; the log is polled, so the
// figure carries a few milliseconds of polling on top.
void BM_StartupToMainWindowShown(benchmark::State& state)
{
    ProgramHome home(tzm::bench::LoadDataJson(1), tzm::bench::kEmptyUser,
                     tzm::bench::kEmptyPassword);
    if (!home.Ready()) {
        state.SkipWithError("tovak.ini could not be written");
        return;
    }
    tzm::test::SandboxProcess& sandbox = home.Sandbox();

    for (auto _ : state) {
        sandbox.ClearLog();
        QElapsedTimer took;
        took.start();
        const auto manager = home.Start();
        bool asked = false;
        while (manager->Started() && !asked && took.elapsed() < 20000) {
            asked = Count(sandbox.Log(), "getsettings=1") > 0;
            if (!asked)
                QThread::msleep(2);
        }
        state.SetIterationTime(static_cast<double>(took.elapsed()) / 1000.0);
        manager->Stop(SIGTERM);
        if (!asked) {
            state.SkipWithError("the program never asked for the settings");
            break;
        }
    }
}
BENCHMARK(BM_StartupToMainWindowShown)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_PeakMemoryWith4095RowsListed(benchmark::State& state)
{
    RunProgram(state, tzm::bench::kLoadUser, tzm::bench::kLoadPassword, tzm::bench::kFullGrid);
}
BENCHMARK(BM_PeakMemoryWith4095RowsListed)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_PeakMemoryEmptyList(benchmark::State& state)
{
    RunProgram(state, tzm::bench::kEmptyUser, tzm::bench::kEmptyPassword, 0);
}
BENCHMARK(BM_PeakMemoryEmptyList)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("TZM_SANDBOX"))
        qputenv("TZM_SANDBOX", TZM_SANDBOX_PATH);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
