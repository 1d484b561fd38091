// The login's settings retrieval and the watchlist imports run off the GUI thread: the
// credentials dialog's OK returns at once, the window keeps counting down while the service
// holds the answer back, the listing after a login waits for the new settings, a second OK ends
// the retrieval under way instead of queueing behind it. The sandbox holds answers back with its
// stall and delay faults.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "CredentialsDialogSignIn.h"
#include "OperationOverrides.h"
#include "SandboxSuite.h"
#include "ServiceTestFixture.h"
#include "service/FormEncoding.h"
#include "snipes/ListingParser.h"
#include "snipes/TimeLeft.h"

using namespace std::chrono_literals;
using tzm::test::ErrorRecorder;
using tzm::test::SandboxProcess;
using tzm::test::TempEnvironment;
using tzm::test::TestAccount;
using tzm::test::WaitUntil;
using tzm::test::Windows;

namespace
{

constexpr std::int64_t kNow = 1'700'000'000;

std::size_t Matching(SandboxProcess& sandbox, const std::string& part)
{
    std::size_t count = 0;
    for (const auto& entry : tzm::test::ServiceLog(sandbox))
        count += entry.target.find(part) != std::string::npos ? 1 : 0;
    return count;
}

std::string SettingsOf(const TestAccount& account)
{
    return "username=" + tzm::FormEncode(account.userName) + "&password=***&getsettings=1";
}

class SettingsWorkerTest : public tzm::test::SandboxSuite<SettingsWorkerTest>
{
public:
    static tzm::test::SandboxData SuiteData() { return {tzm::test::ServiceTestDataJson()}; }

protected:
    void SetUp() override
    {
        sandbox().Reset();
        windows = std::make_unique<Windows>(tzm::test::EndpointsOf(sandbox()));
        form().SetLocalClock([this] { return now.load(); });
        // What the listing after a login finds: the user and the settings it would list with.
        tzm::test::OverrideOperation(form(), tzm::test::Op::Listing, [this] {
            std::lock_guard<std::mutex> lock(mutex);
            listedFor.push_back(state().credentials().encodedUserName);
            commentsAtListing = state().CommentsEnabled.load();
        });
    }
    void TearDown() override { windows.reset(); }

    tzm::TForm1& form() { return *windows->form1; }
    tzm::TForm2& dialog() { return *windows->form2; }
    tzm::AppState& state() { return windows->state; }

    void PressOk(const TestAccount& account)
    {
        tzm::test::SignInWithDialog(dialog(), QString::fromUtf8(account.userName),
                                    QString::fromUtf8(account.password));
    }
    std::vector<std::string> ListedFor()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return listedFor;
    }
    // The login is over: its refresh ran and the controls are back.
    bool LoginDone()
    {
        return !ListedFor().empty() && state().RefreshRequested.load() == 0 &&
               windows->ControlsEnabled() && !form().SettingsOrImportPending();
    }
    // One listed row that ends an hour from now, so that the countdown has a cell to change.
    void ShowOneRow()
    {
        tzm::ListingResult listing;
        tzm::SnipeRow row;
        row.itemId = "41000001";
        row.endTime = static_cast<std::int32_t>(kNow + 3600);
        row.timeToEnd = tzm::FormatTimeLeft(row.endTime, kNow);
        listing.rows.push_back(row);
        form().Grid().ApplyListing(listing, false);
    }
    QString TimeToEnd() { return form().Grid().Cell(1, tzm::GridColumn::TimeToEnd); }

    TempEnvironment env;
    ErrorRecorder errors;
    std::atomic<std::int64_t> now{kNow};
    std::mutex mutex;
    std::vector<std::string> listedFor;
    bool commentsAtListing = false;
    std::unique_ptr<Windows> windows;
};

TEST_F(SettingsWorkerTest, OkReturnsAtOnceAndTheWindowKeepsCountingWhileTheAnswerStalls)
{
    sandbox().Fault("settings", "stall");
    PressOk(tzm::test::kPlain);
    // Back at once, with the request still to come or held by the service.
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_FALSE(windows->ControlsEnabled());
    ASSERT_TRUE(WaitUntil([&] { return Matching(sandbox(), SettingsOf(tzm::test::kPlain)) == 1; }));
    EXPECT_TRUE(
        WaitUntil([&] { return form().StatusText(1) == "Getting user settings from Tovak..."; }));

    // The countdown goes on while the answer is held back (the login emptied the grid: a row
    // is put in while the request waits).
    ShowOneRow();
    const QString before = TimeToEnd();
    now = kNow + 61;
    EXPECT_TRUE(WaitUntil([&] { return TimeToEnd() != before; }));
    EXPECT_FALSE(windows->ControlsEnabled());
    // The login's refresh is asked for from its start but waits for the settings: no listing.
    EXPECT_TRUE(ListedFor().empty());

    // The stalled request fails when the service lets go; the refresh after the login follows.
    sandbox().Reset();
    ASSERT_TRUE(WaitUntil([&] { return LoginDone(); }));
    EXPECT_EQ(ListedFor(), std::vector<std::string>{tzm::FormEncode(tzm::test::kPlain.userName)});
    // The login's one box says that it could not reach the service.
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0].rfind("Could not log in: the connection to Tovak failed (", 0), 0u)
        << errors.Texts()[0];
}

TEST_F(SettingsWorkerTest, ListingAfterALoginStartsOnlyOnceTheSettingsAreApplied)
{
    sandbox().Fault("settings", "delay", 1, 1500);
    PressOk(tzm::test::kComments);
    ASSERT_TRUE(WaitUntil([&] { return LoginDone(); }));
    EXPECT_TRUE(commentsAtListing);
    EXPECT_EQ(ListedFor().size(), 1u);
    EXPECT_FALSE(form().Edit3->isHidden());
    EXPECT_EQ(state().defaultOffsetMain(), "12");
    EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(SettingsWorkerTest, SecondOkEndsTheRetrievalUnderWayInsteadOfWaitingForIt)
{
    sandbox().Fault("settings", "stall");
    PressOk(tzm::test::kPlain);
    ASSERT_TRUE(WaitUntil([&] { return Matching(sandbox(), SettingsOf(tzm::test::kPlain)) == 1; }));

    // The first answer is still held back (nothing reset the sandbox); the second login's
    // request goes out all the same, and only its settings and its refresh take effect.
    PressOk(tzm::test::kComments);
    EXPECT_FALSE(windows->ControlsEnabled());
    ASSERT_TRUE(
        WaitUntil([&] { return Matching(sandbox(), SettingsOf(tzm::test::kComments)) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return LoginDone(); }));
    EXPECT_EQ(form().StatusText(1), "Got user settings.");
    EXPECT_TRUE(state().CommentsEnabled.load());
    EXPECT_EQ(state().defaultOffsetMain(), "12");
    EXPECT_EQ(ListedFor(),
              std::vector<std::string>{tzm::FormEncode(tzm::test::kComments.userName)});
    EXPECT_TRUE(commentsAtListing);
    EXPECT_TRUE(errors.Texts().empty());
}

// A login while a refresh of the previous account is under way: the refresh ends, the login's
// listing waits for the new settings and goes out once, with them.
class LoginDuringRefreshTest : public SettingsWorkerTest
{
protected:
    void SetUp() override
    {
        SettingsWorkerTest::SetUp();
        windows->LogIn(tzm::test::kPlain.userName, tzm::test::kPlain.password);
        tzm::test::OverrideOperation(form(), tzm::test::Op::Listing, {});
        tzm::test::OverrideOperation(form(), tzm::test::Op::PricePass, [] {});
    }
    static std::string MainListingOf(const TestAccount& account)
    {
        return "username=" + tzm::FormEncode(account.userName) +
               "&password=***&listsnipesmain=1&application=-tvm201&notags=1";
    }
    bool AllDone()
    {
        return windows->ControlsEnabled() && state().RefreshRequested.load() == 0 &&
               !form().SettingsOrImportPending();
    }
};

TEST_F(LoginDuringRefreshTest, TheLoginsListingRunsOnceAfterItsSettingsWithThem)
{
    sandbox().Fault("listmirror", "delay", 1, 1500);
    sandbox().Fault("settings", "delay", 1, 3000);
    form().Button4Click();
    ASSERT_TRUE(
        WaitUntil([&] { return Matching(sandbox(), MainListingOf(tzm::test::kPlain)) == 1; }));
    PressOk(tzm::test::kComments);
    ASSERT_TRUE(WaitUntil([&] { return AllDone(); }, 20s));
    // One listing for the new account, and it asked for the comments its settings turn on.
    EXPECT_EQ(Matching(sandbox(), MainListingOf(tzm::test::kComments)), 1u);
    EXPECT_EQ(Matching(sandbox(), MainListingOf(tzm::test::kComments) + "&includecomments=1"), 1u);
    EXPECT_FALSE(form().Edit3->isHidden());
    EXPECT_TRUE(errors.Texts().empty()) << errors.Texts()[0];
}

TEST_F(LoginDuringRefreshTest, ARefusedLoginSaysSoInTheLoginsBox)
{
    sandbox().Fault("listmirror", "delay", 1, 1500);
    sandbox().Fault("settings", "delay", 1, 1000);
    form().Button4Click();
    ASSERT_TRUE(
        WaitUntil([&] { return Matching(sandbox(), MainListingOf(tzm::test::kPlain)) == 1; }));
    PressOk(TestAccount{tzm::test::kComments.userName, "not the password"});
    ASSERT_TRUE(WaitUntil([&] { return AllDone() && !errors.Texts().empty(); }, 20s));
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0].rfind("The login was refused, Tovak answered: ", 0), 0u)
        << errors.Texts()[0];
}

TEST_F(LoginDuringRefreshTest, ASecondOkSupersedesARetrievalNotYetSent)
{
    // The refresh holds the service while both logins are asked: the first login's retrieval
    // waits for it, and the second OK comes before it could be sent.
    sandbox().Fault("listmain", "delay", 1, 2000);
    form().Button4Click();
    ASSERT_TRUE(
        WaitUntil([&] { return Matching(sandbox(), MainListingOf(tzm::test::kPlain)) == 1; }));
    PressOk(tzm::test::kPlain);
    PressOk(tzm::test::kComments);
    ASSERT_TRUE(WaitUntil([&] { return AllDone(); }, 20s));
    EXPECT_EQ(Matching(sandbox(), SettingsOf(tzm::test::kPlain)), 0u);
    EXPECT_EQ(Matching(sandbox(), SettingsOf(tzm::test::kComments)), 1u);
    EXPECT_TRUE(state().CommentsEnabled.load());
    EXPECT_EQ(Matching(sandbox(), MainListingOf(tzm::test::kComments) + "&includecomments=1"), 1u);
}

TEST_F(SettingsWorkerTest, ImportRunsOffTheGuiThreadAndListsBeforeItSaysDone)
{
    windows->LogIn(tzm::test::kPlain.userName, tzm::test::kPlain.password);
    sandbox().Fault("importwatchlist", "stall");
    form().ImporteBayWatchlist1Click();
    EXPECT_FALSE(windows->ControlsEnabled());
    ASSERT_TRUE(WaitUntil([&] { return Matching(sandbox(), "&importwatchlist=1") == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return form().StatusText(1) == "Importing eBay watchlist..."; }));
    EXPECT_FALSE(windows->ControlsEnabled());

    // Released, the stalled request fails: no listing, the controls come back.
    sandbox().Reset();
    ASSERT_TRUE(WaitUntil([&] { return windows->ControlsEnabled(); }));
    EXPECT_TRUE(ListedFor().empty());
    EXPECT_EQ(form().StatusText(1).toStdString().rfind("Importing eBay watchlist failed: ", 0), 0u);

    // Answered late, it lists, then says it is done.
    sandbox().Fault("importtovaklist", "delay", 1, 1000);
    form().ImportTovakWatchlist1Click();
    EXPECT_FALSE(windows->ControlsEnabled());
    ASSERT_TRUE(WaitUntil([&] {
        return form().StatusText(1).startsWith("Importing Tovak list... ") &&
               form().StatusText(1).endsWith(" imported");
    }));
    EXPECT_EQ(ListedFor().size(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return windows->ControlsEnabled(); }));
}

} // namespace
