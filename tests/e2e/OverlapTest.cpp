// Operations that overlap, against tovak-sandbox over HTTPS: a listing held up inside the
// service (a delayed answer keeps the service lease taken) while the user imports or logs in,
// and an edit whose delete was carried out without its answer arriving. The grid must show the
// newest list of the account signed in, and no snipe may get lost or reach another account.

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CredentialsDialogSignIn.h"
#include "SandboxSuite.h"
#include "SnipeTestUtil.h"
#include "TempEnvironment.h"
#include "snipes/EditRestore.h"
#include "snipes/SnipeOperations.h"
#include "text/ActivityLog.h"

using namespace std::chrono_literals;
using tzm::test::ErrorRecorder;
using tzm::test::SandboxProcess;
using tzm::test::ServiceTargets;
using tzm::test::WaitUntil;

namespace
{

constexpr const char* kData = R"({
  "items": [
    {"id": "31001", "title": "First account's lamp", "currency": "USD", "endsIn": 4000},
    {"id": "31002", "title": "First account's clock", "currency": "USD", "endsIn": 5000},
    {"id": "31003", "title": "Watched vase", "currency": "USD", "endsIn": 6000},
    {"id": "32001", "title": "Second account's chair", "currency": "USD", "endsIn": 7000},
    {"id": "32002", "title": "Second account's table", "currency": "USD", "endsIn": 8000}
  ],
  "accounts": [
    {"username": "first user", "password": "first pass", "comments": true, "mirror": true,
     "offsetMain": 8, "offsetMirror": 6,
     "snipes": [
       {"item": "31001", "maxBid": "40.00", "group": "0", "offsetMain": 8, "offsetMirror": 6,
        "comment": "lamp note"},
       {"item": "31002", "maxBid": "50.00", "group": "0", "offsetMain": 10, "offsetMirror": 3}
     ],
     "watchlist": [{"item": "31003", "maxBid": "20.00"}]},
    {"username": "second user", "password": "second pass", "comments": true, "mirror": true,
     "snipes": [
       {"item": "32001", "maxBid": "60.00", "group": "0"},
       {"item": "32002", "maxBid": "70.00", "group": "0"}
     ]}
  ]
})";

// Long enough for the test to act while the answer is held; the test never waits for it to
// pass, only for what follows.
constexpr int kHeldMs = 4000;

struct OverlapWindows : tzm::test::SnipeWindows {
    explicit OverlapWindows(const tzm::Endpoints& endpoints) : SnipeWindows(endpoints, Options()) {}
    static tzm::test::ProgramWindowsOptions Options()
    {
        tzm::test::ProgramWindowsOptions options = SnipeWindows::Options();
        options.dialogs |= tzm::test::kForm2;
        return options;
    }
};

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

class OverlapTest : public tzm::test::SandboxSuite<OverlapTest>
{
public:
    static tzm::test::SandboxData SuiteData() { return {kData}; }

protected:
    // Signed in as the first user as the credentials dialog does it, the list shown.
    void SetUp() override
    {
        sandbox().Reset();
        windows = std::make_unique<OverlapWindows>(tzm::test::EndpointsOf(sandbox()));
        SignIn("first user", "first pass");
        ASSERT_TRUE(WaitIdle());
        ASSERT_GT(windows->RowOf("31001"), 0);
        sandbox().ClearLog();
    }
    void TearDown() override { windows.reset(); }

    tzm::TForm1& form() { return *windows->form1; }
    tzm::AppState& state() { return windows->state; }

    // The credentials dialog's OK: the login, the settings, a refresh.
    void SignIn(const char* user, const char* password)
    {
        tzm::test::SignInWithDialog(*windows->form2, user, password);
    }
    bool WaitIdle()
    {
        return WaitUntil([&] { return windows->Idle(); }, 30s);
    }
    // Until the service holds a request whose target has every piece.
    bool WaitForRequest(const std::vector<std::string>& pieces)
    {
        return sandbox().WaitForLog(
            [&](const std::vector<SandboxProcess::LoggedRequest>& log) {
                return std::any_of(log.begin(), log.end(), [&](const auto& request) {
                    return std::all_of(pieces.begin(), pieces.end(), [&](const std::string& p) {
                        return Contains(request.target, p);
                    });
                });
            },
            10s);
    }
    std::vector<QString> SortedIds()
    {
        std::vector<QString> ids = windows->ItemIds();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Opens the edit dialog on a row and commits it with another maximum bid.
    void EditMaxBid(const QString& itemId, const QString& maxBid)
    {
        form().SelectGridRow(windows->RowOf(itemId));
        windows->form4->FormShow(form().SelectedSnipe().value());
        windows->form4->Edit2->setText(maxBid);
        windows->form4->Button1Click();
    }

    tzm::test::TempEnvironment environment; // the dialog's OK removes tovak.ini here
    std::unique_ptr<OverlapWindows> windows;
    ErrorRecorder errors;
};

// ---- listings land in order ------------------------------------------------------------------

TEST_F(OverlapTest, AnImportDuringARefreshIsNotUndoneByTheOlderListing)
{
    // The refresh worker's mirror answer is held; the import waits for the service, then lists
    // the imported snipe. The refresh's older rows must not overwrite that.
    sandbox().Fault("listmirror", "delay", 1, kHeldMs);
    form().Button4Click();
    ASSERT_TRUE(WaitForRequest({"listsnipesmirror=1"}));
    form().ImporteBayWatchlist1Click();
    ASSERT_TRUE(WaitUntil([&] { return windows->RowOf("31003") > 0; }, 30s));
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    EXPECT_GT(windows->RowOf("31003"), 0);
    EXPECT_EQ(SortedIds(), (std::vector<QString>{"31001", "31002", "31003"}));
    EXPECT_TRUE(errors.Texts().empty());
    // The import's listing came after the refresh's in the service.
    const auto targets = ServiceTargets(sandbox());
    const auto import = std::find_if(targets.begin(), targets.end(), [](const std::string& t) {
        return Contains(t, "importwatchlist=1");
    });
    ASSERT_NE(import, targets.end());
    EXPECT_EQ(std::count_if(targets.begin(), import,
                            [](const std::string& t) { return Contains(t, "listsnipesmirror=1"); }),
              1);
}

// ---- a new login wins ------------------------------------------------------------------------

TEST_F(OverlapTest, ALoginDuringARefreshShowsAndActsOnTheNewAccountOnly)
{
    sandbox().Fault("listmirror", "delay", 1, kHeldMs);
    form().Button4Click();
    ASSERT_TRUE(WaitForRequest({"username=first+user", "listsnipesmirror=1"}));
    // OK in the credentials dialog while the first account's listing is held.
    SignIn("second user", "second pass");
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();

    // Only the second account's rows, from a refresh of its own.
    EXPECT_EQ(SortedIds(), (std::vector<QString>{"32001", "32002"}));
    const auto targets = ServiceTargets(sandbox());
    const auto settings = std::find_if(targets.begin(), targets.end(), [](const std::string& t) {
        return Contains(t, "username=second+user") && Contains(t, "getsettings=1");
    });
    ASSERT_NE(settings, targets.end());
    EXPECT_TRUE(std::any_of(settings, targets.end(), [](const std::string& t) {
        return Contains(t, "username=second+user") && Contains(t, "listsnipesmain=1");
    }));

    // A Delete now goes out with the second account's credentials and one of its items.
    sandbox().ClearLog();
    form().SelectGridRow(1);
    form().Button6Click();
    ASSERT_TRUE(WaitIdle());
    const auto afterDelete = ServiceTargets(sandbox());
    ASSERT_FALSE(afterDelete.empty());
    EXPECT_TRUE(Contains(afterDelete[0], "username=second+user"));
    EXPECT_TRUE(Contains(afterDelete[0], "&ditemid=3200")) << afterDelete[0];
    EXPECT_EQ(SortedIds().size(), 1u);
}

TEST_F(OverlapTest, ASnipeChosenBeforeALoginIsNeverSentWithTheNewCredentials)
{
    form().SelectGridRow(windows->RowOf("31001"));
    const auto chosen = form().SelectedSnipe();
    ASSERT_TRUE(chosen);
    form().SetChosenSnipe(*chosen);
    windows->LogIn("second user", "second pass");
    ASSERT_TRUE(tzm::test::RunOnWorker([this] { form().Button5Click(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ServiceTargets(sandbox()).empty());
    EXPECT_EQ(form().StatusText(1).toStdString(), std::string(tzm::kOtherLoginText));

    // The same for an edit: neither its delete nor its add goes out.
    form().SetChosenSnipe(*chosen);
    ASSERT_TRUE(tzm::test::RunOnWorker([this] { form().RunEdit(); }));
    EXPECT_TRUE(ServiceTargets(sandbox()).empty());
}

// ---- an edit never loses the snipe -----------------------------------------------------------

TEST_F(OverlapTest, AnEditWhoseDeleteAnswerIsCutPutsTheSnipeBack)
{
    // The service deletes the snipe but the answer is cut; the edited add is refused.
    sandbox().Fault("delete", "reset");
    // Through the client's checks, but longer than the service takes.
    EditMaxBid("31001", "00000000045.00");
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    const auto targets = ServiceTargets(sandbox());
    ASSERT_GE(targets.size(), 3u);
    EXPECT_TRUE(Contains(targets[0], "&ditemid=31001"));
    EXPECT_TRUE(Contains(targets[1], "&itemid=31001&maxbid=00000000045.00"));
    EXPECT_TRUE(Contains(targets[2], "&itemid=31001&maxbid=40.00")) << targets[2];
    EXPECT_TRUE(Contains(targets[2], "&comment=lamp%20note")) << targets[2];
    // One box for the edit, what became of the snipe; the reasons go to the activity log.
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{std::string(tzm::kEditRestoredText)}));
    const int row = windows->RowOf("31001");
    ASSERT_GT(row, 0);
    EXPECT_EQ(windows->Grid().Cell(row, 4), "40.00");
    EXPECT_EQ(windows->Grid().Cell(row, 9), "lamp note");
}

TEST_F(OverlapTest, AnEditWhoseDeleteWentUnansweredSaysTheSnipeIsProbablyKept)
{
    // Nothing deleted, no answer; the edited add is refused, and so is putting the snipe back,
    // since it is still there.
    sandbox().Fault("delete", "status500");
    EditMaxBid("31002", "00000000045.00");
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    const auto targets = ServiceTargets(sandbox());
    ASSERT_GE(targets.size(), 3u);
    EXPECT_TRUE(Contains(targets[2], "&itemid=31002&maxbid=50.00")) << targets[2];
    const auto texts = errors.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("The edit was not applied. The delete went unanswered, and adding "
                             "the snipe back with its previous values was refused, so it was "
                             "probably not deleted",
                             0),
              0u)
        << texts[0];
    EXPECT_TRUE(Contains(texts[0], "API returned: ERROR:")) << texts[0];
    const int row = windows->RowOf("31002");
    ASSERT_GT(row, 0);
    EXPECT_EQ(windows->Grid().Cell(row, 4), "50.00");
    EXPECT_EQ(windows->Grid().Cell(row, 5), "10/3");
}

// The edited add is carried out, or refused as a duplicate, and its answer is cut either way:
// the box says the outcome is not known, the listing settles it in the status bar and the log.
struct CutEditCase {
    const char* name;
    const char* deleteFault; // nullptr: the delete goes through
    const char* settled;
    const char* listedBid;
};

class CutEditTable : public OverlapTest, public ::testing::WithParamInterface<CutEditCase>
{
};

TEST_P(CutEditTable, TheListingSettlesWhetherTheEditWasApplied)
{
    const CutEditCase& c = GetParam();
    if (c.deleteFault != nullptr)
        sandbox().Fault("delete", c.deleteFault);
    sandbox().Fault("add", "reset");
    const std::uint64_t mark = tzm::SessionLog().LastSequence();
    EditMaxBid("31001", "45.00");
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    const auto texts = errors.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].rfind("It is not known whether the new values of 31001 were applied", 0), 0u)
        << texts[0];
    EXPECT_EQ(form().StatusText(1).toStdString(), c.settled);
    const auto logged = tzm::SessionLog().EntriesAfter(mark);
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                            [&](const tzm::ActivityEntry& e) { return e.text == c.settled; }));
    const int row = windows->RowOf("31001");
    ASSERT_GT(row, 0);
    EXPECT_EQ(windows->Grid().Cell(row, 4).toStdString(), c.listedBid);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutEditTable,
    ::testing::Values(
        CutEditCase{"AddCut", nullptr, "The edit of 31001 was applied", "45.00"},
        CutEditCase{"DeleteAndAddCut", "reset", "The edit of 31001 was applied", "45.00"},
        // Nothing deleted: the edited add is refused as a duplicate, unanswered.
        CutEditCase{"NothingDeleted", "status500", "The edit of 31001 was not applied", "40.00"}),
    [](const ::testing::TestParamInfo<CutEditCase>& info) { return std::string(info.param.name); });

} // namespace
