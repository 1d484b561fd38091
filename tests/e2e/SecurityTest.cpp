// Security checks against tovak-sandbox: the remembered login is private to the user and opens
// only with that user's key; the password shows up nowhere (status bar, messages, terminal
// output of the test and of the programs, the service's log); and hostile text typed by the user
// or found in the grid never adds a parameter to a request.

#include <QAction>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CredentialsDialogSignIn.h"
#include "ErrorRecorder.h"
#include "GuiTestUtil.h"
#include "KeyringSession.h"
#include "OutputCapture.h"
#include "ProgramWindows.h"
#include "ProtectionTestData.h"
#include "SandboxEndpoints.h"
#include "SandboxProcess.h"
#include "SandboxSuite.h"
#include "TempEnvironment.h"
#include "TestFiles.h"
#include "platform/DataProtection.h"
#include "platform/Shell.h"
#include "service/CredentialsFile.h"
#include "service/CredentialsStore.h"
#include "service/FormEncoding.h"
#include "text/ActivityLog.h"
#include "text/Latin1.h"

#ifndef TZM_MANAGER
#error "TZM_MANAGER names the program binary"
#endif

using namespace std::chrono_literals;
using tzm::test::ErrorRecorder;
using tzm::test::KeyringSession;
using tzm::test::OutputCapture;
using tzm::test::ReadFile;
using tzm::test::SandboxData;
using tzm::test::SandboxProcess;
using tzm::test::TempEnvironment;
using tzm::test::WaitUntil;

namespace
{

constexpr const char* kUser = "secure user";
// Distinctive, and with bytes that the form encoding changes.
constexpr const char* kPassword = "Zx9 sekrit&pw%";

constexpr const char* kData = R"({
  "items": [
    {"id": "51000001", "title": "Brass telescope", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592000},
    {"id": "51000002", "title": "Pocket watch", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592100},
    {"id": "51000003", "title": "Ended camera", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": -3600}
  ],
  "accounts": [
    {"username": "secure user", "password": "Zx9 sekrit&pw%", "offsetMain": 8, "offsetMirror": 6,
     "comments": true, "mirror": true,
     "snipes": [
       {"item": "51000001", "maxBid": "50.00", "group": "0", "comment": "first"},
       {"item": "51000002", "maxBid": "60.00", "group": "0"},
       {"item": "51000003", "maxBid": "30.00", "group": "0"}
     ]}
  ]
})";

// Every form in which the password could leak.
std::vector<std::string> PasswordForms()
{
    const std::string encoded = tzm::FormEncode(kPassword);
    return {kPassword, encoded, tzm::Scramble(encoded), "Zx9%20sekrit", "sekrit"};
}

// The first password form found in text, or nothing.
std::optional<std::string> FindPassword(const std::string& text)
{
    for (const std::string& form : PasswordForms()) {
        if (text.find(form) != std::string::npos)
            return form;
    }
    return std::nullopt;
}

// The seven windows, made and destroyed in main()'s order; the upload tool polls and retries
// quickly.
struct Program : tzm::test::ProgramWindows {
    explicit Program(const tzm::Endpoints& endpoints) : ProgramWindows(endpoints, Options()) {}

    static tzm::test::ProgramWindowsOptions Options()
    {
        tzm::test::ProgramWindowsOptions options;
        options.uploadTimings.pollStep = 20ms;
        options.uploadTimings.pollSteps = 1;
        options.uploadTimings.retryPauses = {20ms};
        return options;
    }
    bool Idle() const
    {
        return state.AddRequested.load() == 0 && state.RefreshRequested.load() == 0 &&
               state.DeleteRequested.load() == 0 && state.PurgeRequested.load() == 0 &&
               form1->Button1->isEnabled() && form1->Button4->isEnabled() &&
               !form7->UploadRequested.load() && form7->Button1->isEnabled() &&
               !form1->SettingsOrImportPending();
    }
    // The credentials dialog's OK, as the user gives it: settings, then a refresh.
    void LogInWithDialog(const std::string& user, const std::string& password, bool remember)
    {
        tzm::test::SignInWithDialog(*form2, QString::fromLatin1(user.c_str()),
                                    QString::fromLatin1(password.c_str()), remember);
    }
};

// Every text any status panel showed while the test served the GUI thread.
class PanelTexts
{
public:
    explicit PanelTexts(Program& program) : m_program(program) {}
    void Sample()
    {
        m_texts.insert(m_program.form1->StatusText(0).toStdString());
        m_texts.insert(m_program.form1->StatusText(1).toStdString());
        m_texts.insert(m_program.form7->StatusText(1).toStdString());
        m_texts.insert(m_program.form7->Label1->text().toStdString());
    }
    bool ServeUntilIdle(std::chrono::milliseconds deadline = 60s)
    {
        return WaitUntil(
            [this] {
                Sample();
                return m_program.Idle();
            },
            deadline);
    }
    const std::set<std::string>& Texts() const { return m_texts; }

private:
    Program& m_program;
    std::set<std::string> m_texts;
};

class SecurityTest : public ::testing::Test
{
};

// The remembered login's checks hold whichever key protects it: the key file (no keyring on the
// session bus) or the desktop keyring (a real gnome-keyring-daemon on a private bus).
class UnderEitherKey : public SecurityTest, public ::testing::WithParamInterface<tzm::KeySource>
{
protected:
    // A keyring for the keyring's run; made after the test's TempEnvironment, whose bus
    // address (none) it replaces while it lives.
    std::unique_ptr<KeyringSession> KeyringIfAsked()
    {
        if (GetParam() != tzm::KeySource::Keyring)
            return nullptr;
        auto keyring = std::make_unique<KeyringSession>();
        EXPECT_TRUE(keyring->Started()) << keyring->Problem();
        return keyring;
    }
    std::string Prefix() const { return GetParam() == tzm::KeySource::Keyring ? "k1." : "v1."; }
};

// ---- the remembered login --------------------------------------------------------------------

std::optional<tzm::ProtectionKey> ReadKey(const std::string& dataHome)
{
    const std::string bytes = ReadFile(dataHome + "/tovak-manager/key");
    tzm::ProtectionKey key{};
    if (bytes.size() != key.size())
        return std::nullopt;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

unsigned ModeOf(const std::string& path)
{
    struct stat info {
    };
    if (::stat(path.c_str(), &info) != 0)
        return 07777;
    return info.st_mode & 07777;
}

TEST_P(UnderEitherKey, RememberedLoginIsPrivateAndOpensOnlyWithTheSameUsersKey)
{
    SandboxProcess sandbox(SandboxData{kData});
    TempEnvironment env;
    const std::unique_ptr<KeyringSession> keyring = KeyringIfAsked();
    ErrorRecorder errors;
    // The file must be private whatever the user's umask would let through.
    const mode_t oldMask = ::umask(0);
    {
        Program program(tzm::test::EndpointsOf(sandbox));
        PanelTexts panels(program);
        program.LogInWithDialog(kUser, kPassword, true);
        EXPECT_TRUE(panels.ServeUntilIdle());
    }
    ::umask(oldMask);
    EXPECT_TRUE(errors.Texts().empty());

    const std::string ini = env.IniPath();
    EXPECT_EQ(ModeOf(ini), 0600u);
    struct stat info {
    };
    ASSERT_EQ(::stat(ini.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::getuid());

    const std::string text = ReadFile(ini);
    EXPECT_EQ(FindPassword(text), std::nullopt) << text;
    const std::size_t lineEnd = text.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    const std::string token = text.substr(lineEnd + 1, text.find('\n', lineEnd + 1) - lineEnd - 1);
    ASSERT_EQ(token.rfind(Prefix(), 0), 0u) << token;

    // Where the key is: a private key file, or the keyring and no key file at all.
    std::optional<tzm::ProtectionKey> key;
    if (keyring) {
        EXPECT_EQ(ModeOf(env.DataHome() + "/tovak-manager"), 07777u) << "no key folder";
        const std::vector<std::string> stored = keyring->StoredKeys();
        ASSERT_EQ(stored.size(), 1u);
        key = tzm::test::KeyFromHex(stored[0]);
        // The keyring holds the key, never the password.
        const tzm::test::ChildRun items =
            keyring->SecretTool({"search", "--all", "application", "tovak-manager"});
        EXPECT_EQ(FindPassword(items.output + items.errors), std::nullopt);
    } else {
        EXPECT_EQ(ModeOf(env.DataHome() + "/tovak-manager"), 0700u);
        EXPECT_EQ(ModeOf(env.DataHome() + "/tovak-manager/key"), 0600u);
        key = ReadKey(env.DataHome());
    }
    ASSERT_TRUE(key.has_value());

    // This user, this key: the password comes back.
    const tzm::CredentialsLoad mine = tzm::LoadCredentialsFile(ini);
    ASSERT_TRUE(mine.loaded.has_value());
    EXPECT_EQ(mine.loaded->encodedPassword, tzm::FormEncode(kPassword));
    EXPECT_FALSE(mine.loaded->passwordWasScrambled);
    EXPECT_EQ(tzm::OpenToken(*key, tzm::test::AssociatedDataOf(::getuid()), token),
              tzm::FormEncode(kPassword));

    // The same key for another user id does not open it.
    EXPECT_EQ(tzm::OpenToken(*key, tzm::test::AssociatedDataOf(::getuid() + 1), token),
              std::nullopt);
    // Nor does another key (another data folder, another keyring): no password at all comes
    // back, the token is never taken for one.
    QTemporaryDir otherHome;
    ASSERT_TRUE(otherHome.isValid());
    qputenv("XDG_DATA_HOME", otherHome.path().toLocal8Bit());
    {
        const std::unique_ptr<KeyringSession> otherKeyring = KeyringIfAsked();
        if (otherKeyring) { // a key of its own there, made by another save
            ASSERT_EQ(tzm::Protect("x").source, tzm::KeySource::Keyring);
        }
        EXPECT_EQ(tzm::Unprotect(token).outcome, tzm::UnprotectOutcome::NotOpened);
        const tzm::CredentialsLoad other = tzm::LoadCredentialsFile(ini);
        ASSERT_TRUE(other.loaded.has_value());
        EXPECT_EQ(other.loaded->encodedPassword, "");
        EXPECT_TRUE(other.loaded->passwordNotOpened.has_value());
        EXPECT_EQ(other.loaded->encodedUserName, tzm::FormEncode(kUser));
    }
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(env.DataHome()));
}

// ---- no password anywhere ----------------------------------------------------------------------

// Every window and operation, with failures that bring up messages and status texts, while the
// process's own output and the sandbox's go to a file.
TEST_P(UnderEitherKey, NoPasswordInAnyStatusMessageLogOrOutput)
{
    TempEnvironment env;
    const std::unique_ptr<KeyringSession> keyring = KeyringIfAsked();
    OutputCapture capture;
    std::set<std::string> shown;
    std::vector<std::string> messages;
    std::vector<SandboxProcess::LoggedRequest> log;
    std::string programOutput;
    std::string ini;
    std::vector<tzm::ActivityEntry> activity;
    const std::uint64_t activityMark = tzm::SessionLog().LastSequence();
    bool idleEachTime = true;
    bool managerStarted = false;
    bool managerPriced = false;
    // Nothing inside is asserted: a failure text would land in the captured output.
    {
        SandboxProcess sandbox(SandboxData{kData});
        ErrorRecorder errors;
        {
            Program program(tzm::test::EndpointsOf(sandbox));
            PanelTexts panels(program);
            tzm::TForm1& form = *program.form1;
            auto step = [&](const std::function<void()>& act) {
                act();
                idleEachTime = panels.ServeUntilIdle() && idleEachTime;
            };
            step([&] { program.LogInWithDialog(kUser, kPassword, true); });
            step([&] {
                form.Edit1->setText("51000001"); // already listed: refused
                form.Edit2->setText("25.00");
                form.Button1->click();
            });
            step([&] {
                sandbox.Fault("add", "status500");
                form.Edit1->setText("51000009");
                form.Edit2->setText("25.00");
                form.Button1->click();
            });
            step([&] {
                sandbox.Fault("delete", "nomarker");
                form.SelectGridRow(1);
                form.Button6->click();
            });
            step([&] {
                sandbox.Fault("purge", "garbage");
                form.PurgeCompletedAuctions1->trigger();
            });
            step([&] { form.ImporteBayWatchlist1->trigger(); }); // no watchlist: refused
            step([&] {
                sandbox.Fault("settings", "nomarker");
                form.Button7Click();
            });
            step([&] {
                sandbox.Fault("listmain", "nomarker");
                form.Button4->click();
            });
            step([&] {
                sandbox.Fault("clock", "garbage");
                form.Button4->click();
            });
            // Answers that repeat the request, password and all.
            step([&] {
                sandbox.Fault("settings", "echo");
                form.Button7Click();
            });
            step([&] {
                sandbox.Fault("add", "echo");
                form.Edit1->setText("51000008");
                form.Edit2->setText("25.00");
                form.Button1->click();
            });
            step([&] {
                const std::string csv = env.WorkDir() + "/backup.csv";
                tzm::test::WriteFile(csv, "itemid,maxbid,group,offset,mirroroffset,comment\n"
                                          "51000002,12.50,0,8,6,\n");
                sandbox.Fault("upload", "status500", 5);
                program.form7->SetFileChooser([csv] { return QString::fromStdString(csv); });
                program.form7->Button1Click();
            });
            step([&] {
                const std::string csv = env.WorkDir() + "/bad.csv";
                tzm::test::WriteFile(csv, "itemid,maxbid\nnot a backup\n");
                program.form7->SetFileChooser([csv] { return QString::fromStdString(csv); });
                program.form7->Button1Click();
            });
            shown = panels.Texts();
        }
        messages = errors.Texts();
        activity = tzm::SessionLog().EntriesAfter(activityMark);
        ini = ReadFile(env.IniPath());

        // The program itself, started with the login it remembered above.
        sandbox.ClearLog();
        tzm::test::ChildOptions managerOptions;
        managerOptions.workDir = env.WorkDir();
        managerOptions.environment = {"QT_QPA_PLATFORM=offscreen",
                                      "XDG_DATA_HOME=" + env.DataHome()};
        tzm::test::ChildProcess manager({TZM_MANAGER, "--config", sandbox.configFile()},
                                        managerOptions);
        managerStarted = manager.Started();
        // Settings, the listing and a whole price pass over the two snipes left (the delete
        // above went through although its answer lacked the marker).
        managerPriced = sandbox.WaitForLog(
            [](const auto& entries) {
                int pages = 0;
                for (const auto& entry : entries)
                    pages += entry.target.find("ViewItem&item=") != std::string::npos ? 1 : 0;
                return pages >= 2;
            },
            30s);
        manager.Stop(SIGTERM);
        programOutput = manager.Output();
        log = sandbox.Log();
    }
    const std::string output = capture.Stop();

    EXPECT_TRUE(idleEachTime) << output;
    EXPECT_TRUE(managerStarted);
    EXPECT_TRUE(managerPriced) << programOutput;
    // The run did bring up messages and texts: the check below has something to look at.
    EXPECT_GE(messages.size(), 6u);
    EXPECT_TRUE(shown.count("Adding item failed: The server answered HTTP 500"));
    for (const std::string& text : shown)
        EXPECT_EQ(FindPassword(text), std::nullopt) << "status text: " << text;
    for (const std::string& text : messages)
        EXPECT_EQ(FindPassword(text), std::nullopt) << "message: " << text;
    EXPECT_EQ(FindPassword(output), std::nullopt) << "terminal output: " << output;
    EXPECT_EQ(FindPassword(programOutput), std::nullopt) << "program output: " << programOutput;
    EXPECT_EQ(FindPassword(ini), std::nullopt);
    // The activity log: every status text and message of the run, none with the password; the
    // echoed requests are there, masked.
    int echoes = 0;
    for (const tzm::ActivityEntry& entry : activity) {
        EXPECT_EQ(FindPassword(entry.text), std::nullopt) << entry.source << ": " << entry.text;
        echoes += entry.text.find("you sent /tvm1.php?username=") != std::string::npos &&
                          entry.text.find("&password=***&") != std::string::npos
                      ? 1
                      : 0;
    }
    EXPECT_GE(activity.size(), 20u);
    EXPECT_LE(tzm::SessionLog().Size(), tzm::SessionLog().Capacity());
    EXPECT_GE(echoes, 2);
    const auto iniLines = tzm::test::Lines(ini);
    ASSERT_EQ(iniLines.size(), 2u) << ini;
    EXPECT_EQ(iniLines[1].rfind(Prefix(), 0), 0u) << iniLines[1];
    if (keyring) {
        const tzm::test::ChildRun items =
            keyring->SecretTool({"search", "--all", "application", "tovak-manager"});
        EXPECT_EQ(FindPassword(items.output + items.errors), std::nullopt);
    }
    ASSERT_FALSE(log.empty());
    int masked = 0;
    for (const auto& entry : log) {
        for (const std::string* field :
             {&entry.target, &entry.host, &entry.userAgent, &entry.accept, &entry.referer,
              &entry.cookie, &entry.contentType})
            EXPECT_EQ(FindPassword(*field), std::nullopt) << entry.target;
        masked += entry.target.find("&password=***") != std::string::npos ? 1 : 0;
    }
    // The program did log in: its requests carried the password, masked by the sandbox.
    EXPECT_GE(masked, 3);
    if (HasFailure())
        std::printf("captured output of the run:\n%s\n", output.c_str());
}

INSTANTIATE_TEST_SUITE_P(Keys, UnderEitherKey,
                         ::testing::Values(tzm::KeySource::KeyFile, tzm::KeySource::Keyring),
                         [](const ::testing::TestParamInfo<tzm::KeySource>& info) {
                             return info.param == tzm::KeySource::Keyring ? "Keyring" : "KeyFile";
                         });

// ---- hostile text ----------------------------------------------------------------------------

struct Query {
    std::string path;
    std::vector<std::string> keys;
    std::vector<std::string> values; // form-decoded
};

Query Split(const std::string& target)
{
    Query query;
    const std::size_t mark = target.find('?');
    query.path = target.substr(0, mark);
    if (mark == std::string::npos)
        return query;
    const std::string rest = target.substr(mark + 1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = rest.find('&', start);
        const std::string pair = rest.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        query.keys.push_back(pair.substr(0, equals));
        query.values.push_back(
            equals == std::string::npos ? std::string() : tzm::FormDecode(pair.substr(equals + 1)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return query;
}

std::string Value(const Query& query, const std::string& key)
{
    for (std::size_t i = 0; i < query.keys.size(); ++i) {
        if (query.keys[i] == key)
            return query.values[i];
    }
    return "<missing>";
}

using Keys = std::vector<std::string>;
const Keys kAddKeys{"username",    "password", "itemid",    "maxbid",          "snipegroup",
                    "application", "notags",   "bidoffset", "bidoffsetmirror", "comment"};
const Keys kDeleteKeys{"username", "password", "ditemid", "application", "notags"};
const Keys kSettingsKeys{"username", "password", "getsettings", "notags"};
const Keys kClockKeys{"getcurrenttime", "application", "notags"};
const Keys kMainKeys{"username",    "password", "listsnipesmain",
                     "application", "notags",   "includecomments"};
const Keys kMirrorKeys{"username", "password", "listsnipesmirror", "application", "notags"};
const Keys kPageKeys{"ViewItem", "item"};

std::string Show(const Keys& keys)
{
    std::string text;
    for (const auto& key : keys)
        text += (text.empty() ? "" : ",") + key;
    return "[" + text + "]";
}

struct Hostile {
    const char* name;
    std::string text; // Latin-1
};

class HostileText : public tzm::test::SandboxSuite<HostileText, SecurityTest>,
                    public ::testing::WithParamInterface<Hostile>
{
public:
    static tzm::test::SandboxData SuiteData() { return {kData}; }

protected:
    void SetUp() override
    {
        sandbox().Reset();
        program = std::make_unique<Program>(tzm::test::EndpointsOf(sandbox()));
        panels = std::make_unique<PanelTexts>(*program);
        program->LogInWithDialog(kUser, kPassword, false);
        ASSERT_TRUE(panels->ServeUntilIdle());
        ASSERT_TRUE(errors.Texts().empty()) << errors.Texts()[0];
        ASSERT_GE(program->form1->Grid().GridRowCount(), 3);
        sandbox().ClearLog();
    }
    void TearDown() override
    {
        panels.reset();
        program.reset();
        tzm::SetShellRecorder({});
    }

    // The service's requests since the last look, as queries.
    std::vector<Query> TakeLog(bool servicePages)
    {
        std::vector<Query> out;
        for (const auto& entry : sandbox().Log()) {
            const bool service = entry.target.rfind("/tvm1.php", 0) == 0;
            if (service != servicePages)
                out.push_back(Split(entry.target));
        }
        sandbox().ClearLog();
        return out;
    }
    std::vector<Query> TakeServiceLog() { return TakeLog(false); }
    std::vector<Query> TakePageLog() { return TakeLog(true); }

    static void ExpectKeys(const std::vector<Query>& log, const std::vector<Keys>& expected,
                           const std::string& what)
    {
        ASSERT_EQ(log.size(), expected.size()) << what;
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].path, "/tvm1.php") << what;
            EXPECT_EQ(Show(log[i].keys), Show(expected[i])) << what << ", request " << i;
        }
    }

    ErrorRecorder errors;
    TempEnvironment env;
    std::unique_ptr<Program> program;
    std::unique_ptr<PanelTexts> panels;
};

TEST_P(HostileText, TypedIntoTheAddRowStaysInItsParameter)
{
    const std::string& hostile = GetParam().text;
    tzm::TForm1& form = *program->form1;
    const std::vector<Keys> addThenList{kAddKeys, kClockKeys, kMainKeys, kMirrorKeys};

    struct Place {
        const char* key;
        QLineEdit* edit;
        const char* refusedAs; // the field a refusal names; nullptr: sent
    };
    for (const Place& place :
         {Place{"itemid", form.Edit1, "Item Id: "}, Place{"maxbid", form.Edit2, "Max Bid: "},
          Place{"comment", form.Edit3, nullptr}}) {
        form.Edit1->setText("51000009");
        form.Edit2->setText("25.00");
        form.Edit3->setText("plain");
        place.edit->setText(QString::fromLatin1(hostile.data(), static_cast<int>(hostile.size())));
        form.Button1->click();
        ASSERT_TRUE(panels->ServeUntilIdle());
        const auto log = TakeServiceLog();
        if (place.refusedAs != nullptr) {
            // No item number, no amount: refused before anything is sent, in a box that names
            // the field.
            EXPECT_TRUE(log.empty()) << "add with a hostile " << place.key;
            ASSERT_FALSE(errors.Texts().empty());
            EXPECT_EQ(errors.Texts().back().rfind(place.refusedAs, 0), 0u) << errors.Texts().back();
            continue;
        }
        ExpectKeys(log, addThenList, std::string("add with a hostile ") + place.key);
        // The new item is taken away again.
        sandbox().Reset();
        ASSERT_TRUE(tzm::test::RunOnWorker([&form] { form.Button3Click(); }));
        sandbox().ClearLog();
    }
}

TEST_P(HostileText, ItemIdInTheGridStaysInItsParameter)
{
    const std::string& hostile = GetParam().text;
    const QString id = QString::fromLatin1(hostile.data(), static_cast<int>(hostile.size()));
    tzm::TForm1& form = *program->form1;

    // The delete of the row that holds it.
    form.Grid().SetCell(1, 0, id);
    form.SelectGridRow(1);
    form.Button6->click();
    ASSERT_TRUE(panels->ServeUntilIdle());
    {
        const auto log = TakeServiceLog();
        ExpectKeys(log, {kDeleteKeys, kClockKeys, kMainKeys, kMirrorKeys}, "delete");
        if (!log.empty()) {
            EXPECT_EQ(Value(log[0], "ditemid"), hostile);
        }
    }

    // The price pass's page requests for it (under a fixed interval every pass is due).
    program->state.VariableRefresh = false;
    form.Grid().SetCell(1, 0, id);
    TakePageLog();
    ASSERT_TRUE(tzm::test::RunOnWorker([&form] { form.Button2Click(); }));
    {
        const auto pages = TakePageLog();
        ASSERT_FALSE(pages.empty());
        bool found = false;
        for (const Query& page : pages) {
            EXPECT_EQ(Show(page.keys), Show(kPageKeys)) << page.path;
            EXPECT_EQ(page.path.find_first_of("#\r\n"), std::string::npos) << page.path;
            found = found || Value(page, "item") == hostile;
        }
        EXPECT_TRUE(found) << "no page request carried the item id whole";
    }

    // The browser address of its page.
    std::vector<std::string> opened;
    tzm::SetShellRecorder([&opened](const std::string& address) { opened.push_back(address); });
    form.Grid().SetCell(1, 0, id);
    form.SelectGridRow(1);
    form.StringGrid1DblClick();
    ASSERT_EQ(opened.size(), 1u);
    const std::string address = opened[0];
    const std::size_t pathStart = address.find('/', std::string("http://").size());
    ASSERT_NE(pathStart, std::string::npos) << address;
    const Query browser = Split(address.substr(pathStart));
    EXPECT_EQ(Show(browser.keys), Show(kPageKeys)) << address;
    EXPECT_EQ(Value(browser, "item"), hostile);
    EXPECT_EQ(address.find_first_of("# \r\n"), std::string::npos) << address;
}

TEST_P(HostileText, UserNameAndPasswordStayInTheirParameters)
{
    const std::string& hostile = GetParam().text;
    const bool comments = program->state.CommentsEnabled.load();
    Keys mainKeys = kMainKeys;
    if (!comments)
        mainKeys.pop_back();

    program->LogInWithDialog(hostile, "some pass", false);
    const std::string typed = tzm::ToLatin1(program->form2->Edit1->text());
    ASSERT_TRUE(panels->ServeUntilIdle());
    {
        // Refused: settings, then the listing ends at its main list.
        const auto log = TakeServiceLog();
        ExpectKeys(log, {kSettingsKeys, kClockKeys, mainKeys}, "hostile user name");
        if (!log.empty()) {
            EXPECT_EQ(Value(log[0], "username"), typed);
        }
    }
    // The refused login took the account's settings away: the next listing asks for no comments.
    EXPECT_FALSE(program->state.CommentsEnabled.load());
    Keys plainMainKeys = kMainKeys;
    plainMainKeys.pop_back();
    program->LogInWithDialog(kUser, hostile, false);
    ASSERT_TRUE(panels->ServeUntilIdle());
    ExpectKeys(TakeServiceLog(), {kSettingsKeys, kClockKeys, plainMainKeys}, "hostile password");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HostileText,
    ::testing::Values(Hostile{"AmpersandAndKey", "1&maxbid=999"}, Hostile{"Fragment", "x#y"},
                      Hostile{"Space", "a b"}, Hostile{"EncodedAmpersand", "%26"},
                      Hostile{"Latin1Letter", "\xE9"}, Hostile{"LineBreakHeader", "\r\nX: y"}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

} // namespace
