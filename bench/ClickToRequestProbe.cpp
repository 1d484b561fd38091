// From a click to the first request of its action, as the sandbox logs it: Refresh, Add and
// Delete (from the confirmation's OK), each clicked again and again in the main window with the
// price pass idle. The sandbox notes each request's arrival on the same clock as the click.
//
// Usage: click_to_request_probe [CLICKS]   (default 20 of each)

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "LoadData.h"
#include "OperationOverrides.h"
#include "SandboxProcess.h"
#include "app/Unit1.h"
#include "platform/Endpoints.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "service/AppState.h"
#include "service/FormEncoding.h"

namespace
{

// Reads the wall clock, not a monotonic one, because the result is subtracted from times that the
// sandbox process logged.
std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Runs this thread's event loop until `done()` holds. The condition is tested before the deadline,
// so one that already holds returns true without handling any event; false means more than
// `deadlineMs` passed.
bool Serve(const std::function<bool()>& done, int deadlineMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > deadlineMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // `processEvents` returns at once when nothing is pending, so this short sleep keeps the
        // loop from spinning.
        QThread::usleep(500);
    }
    return true;
}

// The samples of one action. A single failed click sets `failed`, and `Print` then shows no
// numbers for that action, however many samples it has.
struct Figures {
    std::vector<std::int64_t> ms;
    bool failed = false;
};

// Takes its own copy, so sorting leaves the caller's click order alone. With an even count the
// median is the mean of the middle two: for 20 samples, indexes 9 and 10.
void Print(const char* name, Figures figures)
{
    if (figures.failed || figures.ms.empty()) {
        std::printf("%-8s failed\n", name);
        return;
    }
    std::sort(figures.ms.begin(), figures.ms.end());
    const std::size_t n = figures.ms.size();
    const double median = n % 2 == 1 ? static_cast<double>(figures.ms[n / 2])
                                     : (figures.ms[n / 2 - 1] + figures.ms[n / 2]) / 2.0;
    std::printf("%-8s %6zu %10.1f %8lld %8lld\n", name, n, median,
                static_cast<long long>(figures.ms.front()),
                static_cast<long long>(figures.ms.back()));
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZM_SANDBOX"))
        qputenv("TZM_SANDBOX", TZM_SANDBOX_PATH);
    QApplication app(argc, argv);
    // `atoi` gives 0 for text that is not a number, which `max` raises to one click.
    const int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    tzm::test::SandboxProcess sandbox(tzm::test::SandboxData{tzm::bench::LoadDataJson(2 * clicks)});
    const tzm::EndpointsLoad load = tzm::LoadEndpoints(sandbox.configFile());
    if (!load.endpoints) {
        std::fprintf(stderr, "%s\n", load.error.c_str());
        return 1;
    }
    tzm::ResetGuiShutdown();
    tzm::AppState state;
    state.RefreshIntervalSeconds = 86400; // the price timer stays idle
    tzm::TForm1 form(state, *load.endpoints);
    // An empty price pass sends no requests that could be mistaken for an action's first one.
    tzm::test::OverrideOperation(form, tzm::test::Op::PricePass, [] {});
    tzm::SetErrorRecorder(
        [](const std::string& text) { std::fprintf(stderr, "message: %s\n", text.c_str()); });
    // Written by the answerer while the Delete click is being handled, and read by `measure`
    // afterwards.
    std::int64_t okAt = 0;
    tzm::SetQuestionAnswerer([&okAt](const tzm::Question&) {
        okAt = NowMs();
        return true;
    });
    form.show();
    form.LogIn(
        {tzm::FormEncode(tzm::bench::kLoadUser), tzm::FormEncode(tzm::bench::kLoadPassword)});
    // `measure` tests this right after the click, so it relies on the click having raised a
    // counter or disabled `Button4` by then.
    const auto idle = [&] {
        return state.RefreshRequested.load() == 0 && state.AddRequested.load() == 0 &&
               state.DeleteRequested.load() == 0 && form.Button4->isEnabled();
    };
    form.Button7Click(); // the settings, as at start-up
    form.Button4->click();
    // One grid row is the heading. The Delete loop needs a snipe for each click.
    if (!Serve(idle) || form.Grid().GridRowCount() - 1 < clicks) {
        std::fprintf(stderr, "the first listing did not come\n");
        return 1;
    }

    // One click: the time from `clickedAt()` (read after the click) to the first request logged.
    const auto measure = [&](Figures& figures, const std::function<void()>& click,
                             const std::function<std::int64_t()>& clickedAt) {
        // Emptied for each click so that `front()` below is not a request from an earlier one.
        sandbox.ClearLog();
        Serve([] { return false; }, 50); // the window settles between clicks
        const std::int64_t before = NowMs();
        click();
        // For Delete, with the click at 1000, OK at 1012 and the request at 1015, the sample is 3
        // ms, not 15.
        const std::int64_t at = clickedAt ? clickedAt() : before;
        if (!Serve(idle)) {
            figures.failed = true;
            return;
        }
        const auto log = sandbox.Log();
        if (log.empty()) {
            figures.failed = true;
            return;
        }
        figures.ms.push_back(log.front().timeMs - at);
    };

    Figures refresh, add, del;
    for (int i = 0; i < clicks; ++i)
        measure(refresh, [&] { form.Button4->click(); }, {});
    for (int i = 0; i < clicks; ++i) {
        form.Edit1->setText(QString::number(110000000000LL + i * 7919LL));
        form.Edit2->setText(QStringLiteral("300.00"));
        measure(add, [&] { form.Button1->click(); }, {});
    }
    for (int i = 0; i < clicks; ++i) {
        // Row 0 is the heading, so this selects the first snipe, anew for each deletion.
        form.SelectGridRow(1);
        measure(
            del, [&] { form.Button6->click(); }, [&] { return okAt; });
    }

    std::printf(
        "%d clicks each; milliseconds from the click (Delete: the confirmation's OK) to the "
        "action's first request\n",
        clicks);
    std::printf("%-8s %6s %10s %8s %8s\n", "action", "clicks", "median", "best", "worst");
    Print("Refresh", refresh);
    Print("Add", add);
    Print("Delete", del);
    form.close();
    // The answerer holds a reference to the local `okAt`, so it is removed before `main` returns.
    tzm::SetQuestionAnswerer({});
    tzm::SetErrorRecorder({});
    return refresh.failed || add.failed || del.failed ? 1 : 0;
}
