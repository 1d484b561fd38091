// Time from process start-up work (state, seven windows, workers) to the main window shown.
#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include "app/Forms.h"
#include "app/Unit1.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit6.h"
#include "platform/GuiThread.h"
#include "prices/Unit5.h"
#include "service/AppState.h"
#include "service/Unit2.h"
#include "snipes/Unit4.h"
#include "upload/Unit7.h"

namespace
{

// Each iteration builds a fresh state and all seven forms, links them, then shows the first.
// Locals go in reverse order, so form1, whose address the others are given, outlives them, and
// appState outlives form1.
void BM_StartupToMainWindowShown(benchmark::State& state)
{
    for (auto _ : state) {
        tzm::AppState appState;
        appState.RefreshIntervalSeconds = 3600;
        tzm::TForm1 form1(appState, tzm::Endpoints{});
        const tzm::Endpoints endpoints;
        tzm::TForm2 form2(appState, &form1);
        tzm::TForm3 form3(endpoints, &form1);
        tzm::TForm4 form4(appState, &form1);
        tzm::TForm5 form5(form1);
        tzm::TForm6 form6(endpoints, &form1);
        tzm::TForm7 form7(appState, endpoints, &form1);
        tzm::ConnectForms({&form1, &form2, &form3, &form4, &form5, &form6, &form7});
        form1.show();
        // show() returns before the window is on screen; this wait runs the event loop until it is
        // exposed.
        if (!QTest::qWaitForWindowExposed(&form1))
            state.SkipWithError("window not exposed");
        // Closing happens off the clock.
        state.PauseTiming();
        form1.FormClose();
        tzm::ResetGuiShutdown();
        state.ResumeTiming();
    }
}
// The fixed count keeps the library from choosing its own number of iterations.
BENCHMARK(BM_StartupToMainWindowShown)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
