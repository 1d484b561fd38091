// Closing the main window while a worker is stuck in a request that the service never answers:
// the windows are built and torn down in the order main() uses, and everything from the close to
// the last window destroyed must take less than 3 seconds. The request bounds are the program's
// own (tens of seconds), so only the cancellation at shutdown can meet that.

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CredentialsDialogSignIn.h"
#include "ErrorRecorder.h"
#include "GuiTestUtil.h"
#include "ProgramWindows.h"
#include "SandboxEndpoints.h"
#include "SandboxProcess.h"
#include "SandboxSuite.h"
#include "TestFiles.h"

using namespace std::chrono_literals;
using tzm::test::ErrorRecorder;
using tzm::test::SandboxProcess;
using tzm::test::WaitUntil;

namespace
{

using Clock = std::chrono::steady_clock;

constexpr auto kShutdownLimit = 3000ms;

constexpr const char* kData = R"({
  "items": [
    {"id": "41000001", "title": "Brass telescope", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592000},
    {"id": "41000002", "title": "Pocket watch", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592100},
    {"id": "41000003", "title": "Item to add", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592200},
    {"id": "41000004", "title": "Item to upload", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592300}
  ],
  "accounts": [
    {"username": "stuck user", "password": "stuck pass", "comments": true, "mirror": true,
     "snipes": [
       {"item": "41000001", "maxBid": "50.00", "group": "0"},
       {"item": "41000002", "maxBid": "60.00", "group": "0"}
     ]}
  ]
})";

// The seven windows, made and destroyed in main()'s order, logged in. The test closes the main
// window itself and times it, so the windows are destroyed without another close.
struct Program : tzm::test::ProgramWindows {
    explicit Program(const tzm::Endpoints& endpoints) : ProgramWindows(endpoints, Options())
    {
        LogIn("stuck user", "stuck pass");
    }

    static tzm::test::ProgramWindowsOptions Options()
    {
        tzm::test::ProgramWindowsOptions options;
        options.uploadTimings.pollStep = 20ms;
        options.uploadTimings.pollSteps = 1;
        options.closeFirst = false;
        return options;
    }
    bool WorkersRunning() const
    {
        return form1->IdThreadComponent1.Running() || form1->IdThreadComponent2.Running() ||
               form1->IdThreadComponent3.Running() || form1->IdThreadComponent4.Running() ||
               form1->IdThreadComponent5.Running() || form1->IdThreadComponent6.Running();
    }
};

struct StuckCase {
    const char* name;
    std::vector<std::string> ops; // the sandbox operations that meet the fault
    const char* kind;             // stall, or status500 for the price pass's error pause
    const char* target;           // what the log shows once the worker is in the request
    std::size_t requests;         // how many such requests to wait for
    std::function<void(Program&, const std::string& csv)> start;
    // The close alone; a worker that is only pausing must not hold it up for its pause.
    std::chrono::milliseconds closeLimit = kShutdownLimit;
};

void Refresh(Program& program, const std::string&)
{
    program.form1->Button4->click();
}

void Add(Program& program, const std::string&)
{
    program.form1->Edit1->setText("41000003");
    program.form1->Edit2->setText("25.00");
    // Without the mirror service the only offset the add accepts is 6.
    program.form1->ComboBox2->setCurrentText("6");
    program.form1->ComboBox3->setCurrentText("6");
    program.form1->Button1->click();
}

void Delete(Program& program, const std::string&)
{
    program.form1->SelectGridRow(1);
    program.form1->Button6->click();
}

void Purge(Program& program, const std::string&)
{
    program.form1->PurgeCompletedAuctions1->trigger();
}

// The credentials dialog's OK: the settings retrieval runs on its worker.
void LogIn(Program& program, const std::string&)
{
    tzm::test::SignInWithDialog(*program.form2, "stuck user", "stuck pass");
}

void ImportWatchlist(Program& program, const std::string&)
{
    program.form1->ImporteBayWatchlist1->trigger();
}

void ImportTovakList(Program& program, const std::string&)
{
    program.form1->ImportTovakWatchlist1->trigger();
}

void Upload(Program& program, const std::string& csv)
{
    program.form7->SetFileChooser([csv] { return QString::fromStdString(csv); });
    program.form7->Button1Click();
}

class ShutdownTest
    : public tzm::test::SandboxSuite<ShutdownTest, ::testing::TestWithParam<StuckCase>>
{
public:
    static tzm::test::SandboxData SuiteData() { return {kData}; }
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        s_csv = s_dir->path().toStdString() + "/backup.csv";
        tzm::test::WriteFile(s_csv, "itemid,maxbid,group,offset,mirroroffset,comment\n"
                                    "41000004,12.50,0,8,6,\n");
        SandboxSuite::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        SandboxSuite::TearDownTestSuite();
        s_dir.reset();
    }

protected:
    static std::unique_ptr<QTemporaryDir> s_dir;
    static std::string s_csv;
};

std::unique_ptr<QTemporaryDir> ShutdownTest::s_dir;
std::string ShutdownTest::s_csv;
std::size_t Matching(const std::vector<SandboxProcess::LoggedRequest>& log, const char* target)
{
    std::size_t count = 0;
    for (const auto& entry : log)
        count += entry.target.find(target) != std::string::npos ? 1 : 0;
    return count;
}

TEST_P(ShutdownTest, ClosingTheMainWindowEndsEverythingWithinThreeSeconds)
{
    const StuckCase& stuck = GetParam();
    SandboxProcess& sandbox = ShutdownTest::sandbox();
    sandbox.Reset();
    ErrorRecorder errors;
    auto program = std::make_unique<Program>(tzm::test::EndpointsOf(sandbox));
    tzm::TForm1& form = *program->form1;
    program->form1->show();

    // The window as the user has it: the list is shown.
    ASSERT_TRUE(tzm::test::RunOnWorker([&form] { form.Button3Click(); }, 30s));
    ASSERT_GE(form.Grid().GridRowCount(), 3);
    sandbox.ClearLog();

    for (const std::string& op : stuck.ops)
        sandbox.Fault(op, stuck.kind, 1000);
    stuck.start(*program, s_csv);
    // The GUI thread keeps serving the workers' hand-offs while the log is watched.
    auto lastLook = Clock::now() - 1s;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (Clock::now() - lastLook < 100ms)
                return false;
            lastLook = Clock::now();
            return Matching(sandbox.Log(), stuck.target) >= stuck.requests;
        },
        20s))
        << "the worker never reached the request";

    const auto start = Clock::now();
    program->form1->close();
    const auto closed = Clock::now();
    EXPECT_FALSE(program->WorkersRunning());
    program->Destroy();
    // Whatever the workers queued for the windows on their way out is dropped, not run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const auto ended = Clock::now();

    const auto closeTook = std::chrono::duration_cast<std::chrono::milliseconds>(closed - start);
    const auto allTook = std::chrono::duration_cast<std::chrono::milliseconds>(ended - start);
    std::printf("[ shutdown ] %s: close %lld ms, all windows gone %lld ms\n", stuck.name,
                static_cast<long long>(closeTook.count()), static_cast<long long>(allTook.count()));
    EXPECT_LT(closeTook, stuck.closeLimit);
    EXPECT_LT(allTook, kShutdownLimit);
}

INSTANTIATE_TEST_SUITE_P(
    StuckWorkers, ShutdownTest,
    ::testing::Values(
        StuckCase{"RefreshInMainList", {"listmain"}, "stall", "listsnipesmain=1", 1, Refresh},
        StuckCase{"RefreshInClock", {"clock"}, "stall", "getcurrenttime=1", 1, Refresh},
        StuckCase{"AddRequest", {"add"}, "stall", "&itemid=", 1, Add},
        StuckCase{"DeleteRequest", {"delete"}, "stall", "&ditemid=", 1, Delete},
        StuckCase{"PurgeRequest", {"purge"}, "stall", "&purgecompleted=1", 1, Purge},
        StuckCase{"PricePassPage", {"page-us"}, "stall", "ViewItem&item=", 1, Refresh},
        // Every page of the first row fails; the pass then sits in its one-second pause.
        StuckCase{"PricePassErrorPause",
                  {"page-us", "page-motors", "page-de"},
                  "status500",
                  "ViewItem&item=41000001",
                  3,
                  Refresh,
                  500ms},
        StuckCase{"LoginSettings", {"settings"}, "stall", "&getsettings=1", 1, LogIn},
        StuckCase{"ImportWatchlist",
                  {"importwatchlist"},
                  "stall",
                  "&importwatchlist=1",
                  1,
                  ImportWatchlist},
        StuckCase{"ImportTovakList",
                  {"importtovaklist"},
                  "stall",
                  "&importtovaklist=1",
                  1,
                  ImportTovakList},
        StuckCase{"UploadPost", {"upload"}, "stall", "/uploadforprocessing.php", 1, Upload}),
    [](const ::testing::TestParamInfo<StuckCase>& info) { return std::string(info.param.name); });

} // namespace
