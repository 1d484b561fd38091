// The user-settings retrieval (Button7Click) against tovak-sandbox over HTTPS: what the answer
// does to the window, the edit dialog and the shared state, and every way it can fail.

#include <QElapsedTimer>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include "ClosedPort.h"
#include "OutputCapture.h"
#include "SandboxSuite.h"
#include "ServiceTestFixture.h"
#include "service/FormEncoding.h"

using namespace std::chrono_literals;
using tzm::test::ErrorRecorder;
using tzm::test::SandboxProcess;
using tzm::test::TempEnvironment;
using tzm::test::TestAccount;
using tzm::test::WaitUntil;
using tzm::test::Windows;

namespace
{

// Compared as a prefix only, since the transfer error that follows it differs from case to case.
constexpr const char* kFailurePrefix = "Getting user settings from Tovak failed: ";
// The one box of an answer without "OK ": the message, then the answer.
constexpr const char* kRefusedBoxStart = "Could not get user country, using default\n\n";

// Returns the entries in display order; an empty box gives an empty list. Comparing the result
// therefore checks order and count as well as the texts.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The full choice for accounts with the mirror. An answered offset outside this list, such as 7,
// cannot be selected and shows as "6".
const QStringList kAllOffsets{"3", "6", "8", "10", "12", "15"};

// Each test follows one path: LogIn() puts credentials into the shared state, Button7Click()
// fetches the settings, and the checks then read the controls, the state, the recorded error boxes
// and the sandbox's request log. Tests that loop over cases replace the windows in each round, so
// that no setting carries over from the case before.
class SettingsTest : public tzm::test::SandboxSuite<SettingsTest>
{
public:
    static tzm::test::SandboxData SuiteData() { return {tzm::test::ServiceTestDataJson()}; }

protected:
    void SetUp() override
    {
        // Faults and log entries of an earlier test must not reach this one: some tests count
        // requests from here on without clearing the log themselves.
        sandbox().Reset();
        endpoints = tzm::test::EndpointsOf(sandbox());
        windows = std::make_unique<Windows>(endpoints);
    }
    // Members are destroyed in reverse order, which would end the error recorder before the
    // windows. Resetting here lets the windows go while the recorder is still there.
    void TearDown() override { windows.reset(); }

    tzm::TForm1& form() { return *windows->form1; }
    tzm::AppState& state() { return windows->state; }

    // Only stores the credentials; the request comes with Button7Click(). They are stored
    // form-encoded, the form in which the user name later appears in the request target.
    void LogIn(const TestAccount& account)
    {
        state().setCredentials(
            {tzm::FormEncode(account.userName), tzm::FormEncode(account.password)});
    }

    // The expected log entry for one settings request. The user name is form-encoded, while the
    // log shows the password masked as ***, so a wrong password cannot be noticed through this
    // comparison.
    std::string SettingsTarget(const TestAccount& account) const
    {
        return "/tvm1.php?username=" + tzm::FormEncode(account.userName) +
               "&password=***&getsettings=1&notags=1";
    }

    // The window as it is before any settings arrived.
    void ExpectStartSettings()
    {
        // Doubles as the proof that a failed retrieval applied nothing, not even the fields that
        // could be read. An index of -1 means that no main offset is selected, although the list
        // is already filled. The host check uses the fixture's own sandbox, so this helper does
        // not fit windows connected to another one.
        EXPECT_FALSE(state().CommentsEnabled.load());
        EXPECT_FALSE(state().MirrorEnabled.load());
        EXPECT_EQ(state().defaultOffsetMain(), "6");
        EXPECT_EQ(state().defaultOffsetMirror(), "6");
        EXPECT_EQ(state().auctionHost(), startHost());
        EXPECT_EQ(Items(form().ComboBox2), kAllOffsets);
        EXPECT_EQ(form().ComboBox2->currentIndex(), -1);
        EXPECT_EQ(Items(form().ComboBox3), kAllOffsets);
        EXPECT_TRUE(form().Edit3->isHidden());
        EXPECT_EQ(form().Grid().columnCount(), 9);
        EXPECT_EQ(form().StringGrid1->y(), 64);
    }

    // The login could not reach the service: one box says so and that nothing changed.
    void ExpectOneLoginFailureBox()
    {
        // ASSERT leaves only this helper, not the test that called it, but it keeps texts[0] from
        // being read when no box came up. Calling rfind with position 0 tests for a prefix.
        const auto texts = errors.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("Could not log in: the connection to Tovak failed (", 0), 0u)
            << texts[0];
        EXPECT_NE(texts[0].find("Nothing was changed."), std::string::npos) << texts[0];
    }

    // The settings retrieval of a window whose connection fails: the connect step is named in
    // the panel, one box tells the user, the controls stay usable.
    void ExpectConnectFailure(const tzm::Endpoints& where)
    {
        // The new set is complete before the assignment destroys the old one, so both exist for a
        // moment.
        windows = std::make_unique<Windows>(where);
        LogIn(tzm::test::kBoth);
        form().Button7Click();
        const std::string status = form().StatusText(1).toStdString();
        EXPECT_EQ(status.rfind("Connecting to Tovak failed: ", 0), 0u) << status;
        ExpectOneLoginFailureBox();
        EXPECT_TRUE(windows->ControlsEnabled());
    }

    // The auction port differs between sandboxes, so the expected host is put together at run
    // time.
    std::string startHost() const { return "localhost:" + std::to_string(sandbox().auctionPort()); }

    tzm::Endpoints endpoints;
    std::unique_ptr<Windows> windows;
    ErrorRecorder errors;
};

// One account with the window it must produce. hostTaken is false when the answered host must be
// turned down and the earlier one kept.
struct SettingsCase {
    const char* name;
    TestAccount account;
    bool comments;
    bool mirror;
    const char* mainSelected;   // text shown by ComboBox2
    const char* mirrorSelected; // text shown by ComboBox3
    bool hostTaken;
};

// Runs one retrieval per account and checks everything it may change. The selected texts show the
// fallback rules: kMirror answers 7 and 15, 7 is not offered so the main selector shows "6", and
// 15 is offered so it is taken. kComments answers 12, which is in the full list, but without the
// mirror the only main choice is "6" and the mirror selector shows "N/A".
TEST_F(SettingsTest, AnswerConfiguresWindowEditDialogAndState)
{
    const SettingsCase cases[] = {
        {"comments and mirror", tzm::test::kBoth, true, true, "10", "3", true},
        {"neither, main offset 7", tzm::test::kPlain, false, false, "6", "N/A", true},
        {"comments only", tzm::test::kComments, true, false, "6", "N/A", true},
        {"mirror only, main offset 7", tzm::test::kMirror, false, true, "6", "15", true},
        {"host that is no host name", tzm::test::kEvilHost, false, true, "6", "6", false},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        windows = std::make_unique<Windows>(endpoints);
        // The sandbox outlives the windows of each round, and the check below expects exactly one
        // request for this account.
        sandbox().ClearLog();
        // Item pages would otherwise open on whatever host the previous answer named.
        state().setAuctionHost("before.example");
        LogIn(c.account);

        // The checks follow without waiting, so the retrieval has to be finished when this
        // returns.
        form().Button7Click();

        const auto requests = tzm::test::ServiceLog(sandbox());
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, SettingsTarget(c.account));
        EXPECT_TRUE(errors.Texts().empty());
        EXPECT_EQ(form().StatusText(1), "Got user settings.");

        EXPECT_EQ(state().CommentsEnabled.load(), c.comments);
        EXPECT_EQ(form().Label5->isHidden(), !c.comments);
        EXPECT_EQ(form().Edit3->isHidden(), !c.comments);
        // The comment field takes a row above the grid, which moves down by 24 pixels, from 64 to
        // 88, and gains a tenth column at index 9.
        EXPECT_EQ(form().StringGrid1->y(), c.comments ? 88 : 64);
        EXPECT_EQ(form().Grid().columnCount(), c.comments ? 10 : 9);
        if (c.comments) {
            EXPECT_EQ(form().Grid().headerData(9, Qt::Horizontal, Qt::DisplayRole).toString(),
                      "Comment");
            EXPECT_EQ(form().StringGrid1->columnWidth(7), 90);
            EXPECT_EQ(form().StringGrid1->columnWidth(8), 90);
            EXPECT_EQ(form().StringGrid1->columnWidth(9), 100);
        }

        EXPECT_EQ(state().MirrorEnabled.load(), c.mirror);
        EXPECT_EQ(form().ComboBox2->currentText().toStdString(), c.mainSelected);
        EXPECT_EQ(form().ComboBox3->currentText().toStdString(), c.mirrorSelected);
        tzm::TForm4& edit = *windows->form4;
        // The edit dialog must get the same choices as the main window, or a snipe could be edited
        // to an offset the account does not offer.
        if (c.mirror) {
            EXPECT_EQ(Items(form().ComboBox2), kAllOffsets);
            EXPECT_EQ(Items(form().ComboBox3), kAllOffsets);
            EXPECT_EQ(Items(edit.ComboBox2), kAllOffsets);
            EXPECT_EQ(Items(edit.ComboBox3), kAllOffsets);
            // The edit dialog picks its own selection when it opens.
            EXPECT_EQ(edit.ComboBox2->currentIndex(), -1);
            EXPECT_EQ(edit.ComboBox3->currentIndex(), -1);
            EXPECT_TRUE(edit.ComboBox3->isEnabled());
        } else {
            // Without the mirror both lists shrink to a single entry, whatever main offset was
            // answered: kPlain answers 7 and still gets "6".
            EXPECT_EQ(Items(form().ComboBox2), QStringList{"6"});
            EXPECT_EQ(Items(form().ComboBox3), QStringList{"N/A"});
            EXPECT_EQ(edit.ComboBox2->currentText(), "6");
            EXPECT_EQ(Items(edit.ComboBox2), QStringList{"6"});
            EXPECT_EQ(edit.ComboBox3->currentText(), "N/A");
            EXPECT_EQ(Items(edit.ComboBox3), QStringList{"N/A"});
            EXPECT_FALSE(edit.ComboBox3->isEnabled());
        }
        // After the controls are enabled again, the mirror selector follows the mirror flag.
        EXPECT_TRUE(windows->ControlsEnabled());
        EXPECT_EQ(form().ComboBox3->isEnabled(), c.mirror);
        EXPECT_EQ(form().Label4->isEnabled(), c.mirror);

        // The host "evil/host?x" contains characters that no host name may have, so the value set
        // before the retrieval has to survive.
        EXPECT_EQ(state().auctionHost(), c.hostTaken ? startHost() : "before.example");
        // The offer of the mirror service goes to those who do not have it, once per retrieval.
        EXPECT_EQ(windows->OffersShown(), c.mirror ? 0 : 1);
    }
}

// The state and the selector may differ on purpose: for an answer of 7 the state holds "7" while
// the main selector shows "6".
TEST_F(SettingsTest, DefaultOffsetsAreTakenAsAnswered)
{
    LogIn(tzm::test::kMirror);
    form().Button7Click();
    EXPECT_EQ(state().defaultOffsetMain(),
              "7"); // kept as text; only the selector falls back to "6"
    EXPECT_EQ(state().defaultOffsetMirror(), "15");
}

// Both logins use the same window, so the second one has to take back what the first one set up.
// Text in the comment field would be lost when the field is hidden, so the user gets it back in a
// box; an empty field must cause no box at all.
TEST_F(SettingsTest, CommentsOffLaterHidesTheCommentControlsAndSaysWhatWasTyped)
{
    struct Case {
        const char* name;
        const char* typed;            // into the comment field before the second login
        std::vector<std::string> box; // what the second login says
    };
    const std::vector<Case> cases = {
        {"nothing typed", "", {}},
        {"a comment typed",
         "Gift for Anna",
         {std::string(tzm::kCommentClearedText) + "Gift for Anna"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows = std::make_unique<Windows>(endpoints);
        LogIn(tzm::test::kBoth);
        form().Button7Click();
        // Without comments on and the field visible, the checks after the second login would pass
        // without anything having been hidden.
        ASSERT_TRUE(state().CommentsEnabled.load());
        ASSERT_FALSE(form().Edit3->isHidden());
        form().Edit3->setText(QString::fromUtf8(c.typed));
        // Only boxes of the second login may count below.
        errors.Clear();

        LogIn(tzm::test::kPlain);
        form().Button7Click();
        EXPECT_FALSE(state().CommentsEnabled.load());
        EXPECT_TRUE(form().Edit3->isHidden());
        EXPECT_TRUE(form().Label5->isHidden());
        EXPECT_EQ(form().Edit3->text(), "");
        EXPECT_EQ(form().Grid().columnCount(), 9);
        EXPECT_EQ(form().StringGrid1->y(), 64);
        // The second account lacks the mirror as well, so the mirror selector is reduced in the
        // same step.
        EXPECT_EQ(Items(form().ComboBox3), QStringList{"N/A"});
        EXPECT_FALSE(form().ComboBox3->isEnabled());
        EXPECT_EQ(errors.Texts(), c.box);
        EXPECT_TRUE(windows->ControlsEnabled());

        // And back: the next account with comments shows them again.
        LogIn(tzm::test::kComments);
        form().Button7Click();
        EXPECT_FALSE(form().Edit3->isHidden());
        EXPECT_EQ(form().Grid().columnCount(), 10);
        EXPECT_EQ(form().StringGrid1->y(), 88);
    }
}

TEST_F(SettingsTest, NoOfferWithoutTheDialog)
{
    // False leaves form6 out. kPlain has no mirror and would normally get the offer, so this
    // retrieval reaches the point where the dialog is missing and must still finish.
    windows = std::make_unique<Windows>(endpoints, false);
    LogIn(tzm::test::kPlain);
    form().Button7Click();
    EXPECT_EQ(form().StatusText(1), "Got user settings.");
    EXPECT_TRUE(windows->ControlsEnabled());
}

TEST_F(SettingsTest, RejectedCredentialsGiveBothMessagesInOneBoxAndChangeNothing)
{
    // The user name exists and only the password is wrong. The service answers with an error text
    // instead of the marker.
    LogIn({"both user", "wrong pass"});
    form().Button7Click();
    // Comparing the whole vector also proves that there was just one box; the newline at the end
    // of the service's answer is kept.
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{"Could not get user country, using default"
                                        "\n\nERROR: invalid username or password\n"}));
    EXPECT_EQ(form().StatusText(1), "Could not fetch user country, using default.");
    ExpectStartSettings();
    EXPECT_TRUE(windows->ControlsEnabled());
    EXPECT_EQ(windows->OffersShown(), 0);
}

TEST_F(SettingsTest, AnswersWithoutTheMarkerAreShown)
{
    // check receives the box text after kRefusedBoxStart, that is, the answer as the user sees it.
    struct Case {
        const char* fault;
        std::function<void(const std::string& shown)> check;
    };
    const Case cases[] = {
        {"nomarker",
         [](const std::string& shown) {
             EXPECT_EQ(shown.find("OK "), std::string::npos);
             // 10 and 3 are kBoth's main and mirror offsets, so the fields arrived intact and only
             // the missing marker led to the refusal.
             EXPECT_NE(shown.find(" 10 3 t 1 "), std::string::npos)
                 << shown; // the rest of the answer
         }},
        {"empty", [](const std::string& shown) { EXPECT_EQ(shown, ""); }},
        {"garbage", [](const std::string& shown) { EXPECT_FALSE(shown.empty()); }},
        // 5 MB without a marker: the box is cut to the message buffer, with a visible cut.
        {"huge",
         [](const std::string& shown) {
             // The box holds 1023 bytes in all. The fixed start takes 43 of them, which leaves 980
             // for the answer: 977 bytes of its text and the three dots.
             EXPECT_EQ(shown.size(), 1023u - std::string(kRefusedBoxStart).size());
             EXPECT_EQ(shown.substr(shown.size() - 3), "...");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        windows = std::make_unique<Windows>(endpoints);
        errors.Clear();
        LogIn(tzm::test::kBoth);
        sandbox().Fault("settings", c.fault);
        form().Button7Click();
        // One box: the message, then the answer.
        const auto texts = errors.Texts();
        ASSERT_EQ(texts.size(), 1u);
        // The prefix must be certain before the next line, as substr throws when its start lies
        // beyond the end of the text.
        ASSERT_EQ(texts[0].rfind(kRefusedBoxStart, 0), 0u) << texts[0];
        c.check(texts[0].substr(std::string(kRefusedBoxStart).size()));
        EXPECT_EQ(form().StatusText(1), "Could not fetch user country, using default.");
        ExpectStartSettings();
        EXPECT_TRUE(windows->ControlsEnabled());
    }
}

// An answer counts as a whole: if one field cannot be read, the readable ones are dropped too. The
// user sees a fixed message without the answer's text, and the mirror offer does not come up.
TEST_F(SettingsTest, UnreadableFieldsGiveTheFixedMessage)
{
    struct Case {
        const char* name;
        TestAccount account;
        const char* fault; // nullptr: none
    };
    const Case cases[] = {
        {"a field over 127 bytes", tzm::test::kLongHost, nullptr},
        {"the answer cut before its last separators", tzm::test::kBoth, "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows = std::make_unique<Windows>(endpoints);
        errors.Clear();
        LogIn(c.account);
        // The first case needs no fault, because the account itself carries the bad field: its
        // host has 200 bytes, more than the 127 that fit.
        if (c.fault != nullptr)
            sandbox().Fault("settings", c.fault);
        form().Button7Click();
        EXPECT_EQ(errors.Texts(),
                  std::vector<std::string>{"Could not get user settings: error code 833"});
        ExpectStartSettings();
        EXPECT_TRUE(windows->ControlsEnabled());
        EXPECT_EQ(windows->OffersShown(), 0);
    }
}

// Redirects, server errors and dropped connections share one outcome: the reason goes to the
// status bar, one box tells the user, and the settings keep their start values.
TEST_F(SettingsTest, TransferFailuresEndInTheStatusBarAndLeaveTheWindowUsable)
{
    const char* faults[] = {"status302", "status500", "reset"};
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        windows = std::make_unique<Windows>(endpoints);
        errors.Clear();
        LogIn(tzm::test::kBoth);
        sandbox().Fault("settings", fault);
        form().Button7Click();
        const std::string status = form().StatusText(1).toStdString();
        EXPECT_EQ(status.rfind(kFailurePrefix, 0), 0u) << status;
        // Something must follow the prefix, so that the status bar names a reason.
        EXPECT_GT(status.size(), std::string(kFailurePrefix).size());
        ExpectOneLoginFailureBox();
        ExpectStartSettings();
        EXPECT_TRUE(windows->ControlsEnabled());

        // The same client serves the next request.
        errors.Clear();
        // No fault is set again, since each one applies to a single request. The window, its
        // client and the stored credentials are the same as before, so success here shows that the
        // failure left nothing behind.
        form().Button7Click();
        EXPECT_TRUE(errors.Texts().empty());
        EXPECT_EQ(form().StatusText(1), "Got user settings.");
        EXPECT_TRUE(state().CommentsEnabled.load());
    }
    // A redirect is never followed: nothing but the two settings requests reached the service.
    for (const auto& request : sandbox().Log())
        EXPECT_EQ(request.target.find("moved"), std::string::npos) << request.target;
}

TEST_F(SettingsTest, RefusedConnectionIsReportedAsTheConnectStep)
{
    // A port that was free a moment ago and has nobody listening now.
    const int port = tzm::test::ClosedPort();
    // A port of 0 means that none was found, and the test would say nothing about a refused
    // connection.
    ASSERT_NE(port, 0);

    // A copy with only the port changed, so that nothing else can be the cause of the failure.
    tzm::Endpoints closed = endpoints;
    closed.servicePort = port;
    ExpectConnectFailure(closed);
}

TEST_F(SettingsTest, UntrustedCertificateFails)
{
    tzm::Endpoints systemStore = endpoints;
    systemStore.caFile.clear(); // the system trust store does not know the sandbox's CA
    sandbox().ClearLog();
    ExpectConnectFailure(systemStore);
    ExpectStartSettings();
    // The certificate is checked during the TLS handshake, before any HTTP is sent. An empty log
    // therefore shows that the credentials did not leave the client.
    EXPECT_TRUE(tzm::test::ServiceLog(sandbox()).empty());
}

// This certificate comes from a sandbox whose CA file the client does load, so the host name is
// what has to make the connection fail.
TEST_F(SettingsTest, CertificateForAnotherHostFails)
{
    tzm::test::SandboxOptions options;
    options.certHost = "example.invalid";
    SandboxProcess otherHost(options);
    ExpectConnectFailure(tzm::test::EndpointsOf(otherHost));
    // ExpectStartSettings() would not work here, because the windows start with the second
    // sandbox's auction port and it compares with the first one's.
    EXPECT_FALSE(state().CommentsEnabled.load());
    EXPECT_TRUE(tzm::test::ServiceLog(otherHost).empty());
}

TEST_F(SettingsTest, StalledAnswerEndsAtTheTransferBound)
{
    // Starting from the client's current options keeps everything but the three time limits. They
    // have to be set before the click, which makes the request.
    tzm::HttpClientOptions options = form().Service().ClientOptions();
    options.connectTimeout = 2000ms;
    options.transferTimeout = 1500ms;
    options.lowSpeedTime = 1s;
    form().Service().SetClientOptions(options);
    LogIn(tzm::test::kBoth);
    sandbox().Fault("settings", "stall");

    QElapsedTimer timer;
    timer.start();
    // Blocks until a limit ends the transfer. With limits of 1 to 2 seconds, the 15 seconds
    // allowed below leave room for a slow machine.
    form().Button7Click();
    // Well below the default bounds (30 s): the configured ones ended it.
    EXPECT_LT(timer.elapsed(), 15000);
    sandbox().Reset(); // lets the stalled answer go

    const std::string status = form().StatusText(1).toStdString();
    EXPECT_EQ(status.rfind(kFailurePrefix, 0), 0u) << status;
    ExpectOneLoginFailureBox();
    EXPECT_TRUE(windows->ControlsEnabled());
    ExpectStartSettings();
}

// The first request has no cookie to send; the second must return the one set by the first answer,
// so the cookies have to live in the client between two clicks. Only the cookie's name is
// compared, not its value.
TEST_F(SettingsTest, CookiesOfTheServiceComeBack)
{
    LogIn(tzm::test::kBoth);
    form().Button7Click();
    form().Button7Click();
    const auto requests = tzm::test::ServiceLog(sandbox());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].cookie, "");
    EXPECT_EQ(requests[1].cookie.rfind("tvmsession=", 0), 0u) << requests[1].cookie;
    EXPECT_EQ(requests[1].userAgent, "Mozilla/4.0 (compatible; Tovak Zeradad Manager)");
    EXPECT_EQ(requests[1].accept, "text/html, */*");
}

// The state and the selector are read as soon as the worker is done, so they must be in place by
// then. The status text may reach the panel a little later and is polled for up to 2 seconds.
TEST_F(SettingsTest, WorksFromAWorkerThreadToo)
{
    LogIn(tzm::test::kBoth);
    EXPECT_TRUE(tzm::test::RunOnWorker([&] { form().Button7Click(); }, 20s));
    EXPECT_TRUE(state().CommentsEnabled.load());
    EXPECT_EQ(form().ComboBox2->currentText(), "10");
    EXPECT_TRUE(WaitUntil([&] { return form().StatusText(1) == "Got user settings."; }, 2s));
    EXPECT_TRUE(windows->ControlsEnabled());
}

// Takes the three outcomes that produce different texts, success, transfer failure and rejection,
// and searches every place where text can show up: the boxes, the terminal and both status panels.
TEST_F(SettingsTest, PasswordAppearsNowhere)
{
    const TestAccount account = tzm::test::kBoth;
    const std::string encoded = tzm::FormEncode(account.password);
    // Starts before the login, so that output from storing the credentials is caught too.
    tzm::test::OutputCapture capture;
    LogIn(account);
    form().Button7Click(); // success
    sandbox().Fault("settings", "status302");
    form().Button7Click(); // transfer failure
    // The wrong password begins with the right one, so the searches below would find it as well if
    // the rejection showed what was sent.
    LogIn({account.userName, "both pass wrong"});
    form().Button7Click(); // rejection: both messages
    const std::string terminal = capture.Stop();

    std::vector<std::string> shown = errors.Texts();
    shown.push_back(terminal);
    shown.push_back(form().StatusText(0).toStdString());
    shown.push_back(form().StatusText(1).toStdString());
    for (const std::string& text : shown) {
        // The password is looked for as typed and as encoded, and the parameter name as well,
        // which would give away a printed request address even if its value were masked.
        EXPECT_EQ(text.find(account.password), std::string::npos) << text;
        EXPECT_EQ(text.find(encoded), std::string::npos) << text;
        EXPECT_EQ(text.find("password="), std::string::npos) << text;
    }
}

} // namespace
