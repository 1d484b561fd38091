// The remembered login under the desktop's keyring: a real gnome-keyring-daemon on a private
// session bus, and tovak-sandbox over HTTPS. Where the key lands, the next start, the move from
// the key file, and what the user meets when the keyring does not give the key.

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CredentialsDialogSignIn.h"
#include "KeyringPrompter.h"
#include "KeyringSession.h"
#include "ProtectionTestData.h"
#include "ServiceTestFixture.h"
#include "platform/DataProtection.h"
#include "platform/KeyStore.h"
#include "service/CredentialsFile.h"
#include "service/CredentialsStartup.h"
#include "service/CredentialsStore.h"
#include "service/FormEncoding.h"

#ifndef TZM_CLI_PATH
#error "TZM_CLI_PATH names the tovak-cli binary"
#endif

using namespace std::chrono_literals;
using tzm::test::ErrorRecorder;
using tzm::test::kDemoPassword;
using tzm::test::kDemoSettingsTarget;
using tzm::test::kDemoUser;
using tzm::test::KeyringPrompter;
using tzm::test::KeyringSession;
using tzm::test::Lines;
using tzm::test::ProgramStart;
using tzm::test::ReadFile;
using tzm::test::SandboxProcess;
using tzm::test::TempEnvironment;
using tzm::test::WaitUntil;

namespace
{

bool Exists(const std::string& path)
{
    struct stat info {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

std::string PasswordLine(const std::string& iniPath)
{
    const auto lines = Lines(ReadFile(iniPath));
    return lines.size() == 2 ? lines[1] : std::string();
}

class KeyringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(keyring->Started()) << keyring->Problem();
        endpoints = tzm::test::EndpointsOf(sandbox);
    }

    std::vector<std::string> ServiceTargets() { return tzm::test::ServiceTargets(sandbox); }
    std::string KeyFolder() const { return env->DataHome() + "/tovak-manager"; }

    // The first start's dialog: the demo login typed, "Remember my login" ticked, OK, and the
    // login carried out up to its refresh.
    void LogInRemembered(ProgramStart& run, const char* password = kDemoPassword)
    {
        const int listed = run.listings.load();
        tzm::test::SignInWithDialog(*run.form2, kDemoUser, password, true);
        EXPECT_TRUE(WaitUntil([&] { return run.listings.load() > listed; }, 10s));
    }

    // A start that takes the remembered login: no dialog, the settings request goes out and the
    // service accepts the password.
    void ExpectStartLogsIn()
    {
        sandbox.ClearLog();
        ProgramStart run(endpoints);
        run.form1->show();
        ASSERT_TRUE(WaitUntil([&] { return run.listings.load() == 1; }, 10s));
        EXPECT_FALSE(run.form2->isVisible());
        EXPECT_EQ(ServiceTargets(), std::vector<std::string>{kDemoSettingsTarget});
        EXPECT_EQ(run.form1->StatusText(1), "Got user settings.");
        EXPECT_EQ(run.form2->Edit2->text(), kDemoPassword);
        EXPECT_TRUE(errors.Texts().empty());
    }

    SandboxProcess sandbox;
    // The key file's folder and the working directory first, then the keyring's bus over them.
    std::unique_ptr<TempEnvironment> env = std::make_unique<TempEnvironment>();
    std::unique_ptr<KeyringSession> keyring = std::make_unique<KeyringSession>();
    ErrorRecorder errors;
    tzm::Endpoints endpoints;
};

TEST_F(KeyringTest, KeyLandsInTheKeyringAndEveryStartLogsIn)
{
    {
        ProgramStart first(endpoints);
        first.form1->show();
        ASSERT_TRUE(WaitUntil([&] { return first.form2->isVisible(); }, 5s));
        LogInRemembered(first);
        EXPECT_EQ(first.form1->StatusText(1), "Got user settings.");
    }

    // tovak.ini keeps its two lines; the password line names the keyring's key.
    const std::string ini = ReadFile(env->IniPath());
    const auto lines = Lines(ini);
    ASSERT_EQ(lines.size(), 2u) << ini;
    EXPECT_EQ(lines[0], tzm::Scramble("demo+user%40tovak"));
    ASSERT_EQ(lines[1].rfind("k1.", 0), 0u) << lines[1];
    EXPECT_EQ(ini.find("s3cret"), std::string::npos);
    struct stat info {
    };
    ASSERT_EQ(::stat(env->IniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The key is in the keyring (secret-tool finds it) and opens the token; no key file at all.
    const std::vector<std::string> keys = keyring->StoredKeys();
    ASSERT_EQ(keys.size(), 1u);
    const auto key = tzm::test::KeyFromHex(keys[0]);
    ASSERT_TRUE(key.has_value()) << keys[0];
    EXPECT_EQ(tzm::OpenToken(*key, tzm::test::AssociatedDataOf(::getuid()), lines[1]),
              tzm::FormEncode(kDemoPassword));
    EXPECT_FALSE(Exists(KeyFolder()));

    ExpectStartLogsIn();
    // The keyring daemon restarts (a new login session): the key is still there.
    keyring->StopKeyring();
    ASSERT_TRUE(keyring->StartKeyring()) << keyring->Problem();
    ExpectStartLogsIn();
    EXPECT_EQ(keyring->StoredKeys(), keys);
    EXPECT_FALSE(Exists(KeyFolder()));
}

TEST_F(KeyringTest, KeyFileLoginMovesToTheKeyringAndTheKeyFileGoesWithItsLastUser)
{
    const tzm::Credentials demo{tzm::FormEncode(kDemoUser), tzm::FormEncode(kDemoPassword)};
    const std::string otherFolder = env->WorkDir() + "/other";
    ASSERT_EQ(::mkdir(otherFolder.c_str(), 0700), 0);
    const std::string otherIni = otherFolder + "/tovak.ini";

    // Written where no keyring answered: two folders protected by the key file.
    keyring->StopKeyring();
    ASSERT_EQ(tzm::SaveCredentialsFile(demo).outcome, tzm::CredentialsSave::Written);
    ASSERT_EQ(tzm::SaveCredentialsFile(demo, otherIni).outcome, tzm::CredentialsSave::Written);
    EXPECT_EQ(PasswordLine(env->IniPath()).rfind("v1.", 0), 0u);
    EXPECT_EQ(PasswordLine(otherIni).rfind("v1.", 0), 0u);
    ASSERT_TRUE(Exists(KeyFolder() + "/key"));

    // With a keyring the key file's login still opens...
    ASSERT_TRUE(keyring->StartKeyring()) << keyring->Problem();
    ExpectStartLogsIn();
    EXPECT_TRUE(keyring->StoredKeys().empty()) << "loading writes nothing";

    // ...and the next OK protects it with the keyring's key.
    {
        ProgramStart run(endpoints);
        run.form1->show();
        ASSERT_TRUE(WaitUntil([&] { return run.listings.load() == 1; }, 10s));
        run.form1->UsernameandPassword1->trigger();
        ASSERT_TRUE(run.form2->CheckBox1->isChecked());
        run.form2->Button1Click();
        EXPECT_TRUE(WaitUntil([&] { return run.listings.load() == 2; }, 10s));
    }
    EXPECT_EQ(PasswordLine(env->IniPath()).rfind("k1.", 0), 0u);
    EXPECT_EQ(keyring->StoredKeys().size(), 1u);
    // The other folder still needs the key file.
    EXPECT_TRUE(Exists(KeyFolder() + "/key"));
    ExpectStartLogsIn();

    // Its last user moved too: the key file and its list go.
    ASSERT_EQ(tzm::SaveCredentialsFile(demo, otherIni).outcome, tzm::CredentialsSave::Written);
    EXPECT_EQ(PasswordLine(otherIni).rfind("k1.", 0), 0u);
    EXPECT_FALSE(Exists(KeyFolder() + "/key"));
    EXPECT_FALSE(Exists(KeyFolder() + "/key.users"));
    const tzm::CredentialsLoad other = tzm::LoadCredentialsFile(otherIni);
    ASSERT_TRUE(other.loaded.has_value());
    EXPECT_EQ(other.loaded->encodedPassword, demo.encodedPassword);
    ExpectStartLogsIn();
}

TEST_F(KeyringTest, KeyFileOfAnEarlierVersionIsKept)
{
    const tzm::Credentials demo{tzm::FormEncode(kDemoUser), tzm::FormEncode(kDemoPassword)};
    keyring->StopKeyring();
    ASSERT_EQ(tzm::SaveCredentialsFile(demo).outcome, tzm::CredentialsSave::Written);
    // Earlier versions kept no list of the files that use the key.
    ASSERT_EQ(::unlink((KeyFolder() + "/key.users").c_str()), 0);
    ASSERT_TRUE(keyring->StartKeyring()) << keyring->Problem();

    ASSERT_EQ(tzm::SaveCredentialsFile(demo).outcome, tzm::CredentialsSave::Written);
    EXPECT_EQ(PasswordLine(env->IniPath()).rfind("k1.", 0), 0u);
    // Other folders may hold its tokens: it stays.
    EXPECT_TRUE(Exists(KeyFolder() + "/key"));
    ASSERT_TRUE(tzm::RemoveCredentialsFile());
    EXPECT_TRUE(Exists(KeyFolder() + "/key"));
}

// What the user meets when the keyring does not give the key: the credentials dialog with the
// user name and a status text that says why; nothing goes to the service and tovak.ini stays as
// it is until OK, which then remembers the typed login as it can.
TEST_F(KeyringTest, KeyThatCannotBeHadShowsTheDialogAndSendsNothingUntilOk)
{
    enum class AfterOk { Keyring, KeyFile, NotRemembered };
    struct Case {
        const char* name;
        std::function<void(KeyringSession&)> spoil;
        const char* reason;
        AfterOk afterOk;
    };
    const Case cases[] = {
        {"locked, unlock declined", [](KeyringSession& k) { ASSERT_TRUE(k.Lock()); },
         "the keyring stayed locked", AfterOk::NotRemembered},
        {"keyring gone", [](KeyringSession& k) { k.StopKeyring(); },
         "no keyring answers on the session bus", AfterOk::KeyFile},
        {"key deleted from the keyring",
         [](KeyringSession& k) {
             ASSERT_EQ(k.SecretTool({"clear", "application", "tovak-manager"}).exitCode, 0);
         },
         "its key is no longer in the keyring", AfterOk::Keyring},
        {"another key in the keyring",
         [](KeyringSession& k) {
             ASSERT_EQ(k.SecretTool({"clear", "application", "tovak-manager"}).exitCode, 0);
             // Another program's save made a new key meanwhile.
             ASSERT_EQ(tzm::Protect("x").source, tzm::KeySource::Keyring);
             ASSERT_EQ(k.StoredKeys().size(), 1u);
         },
         "the keyring's key does not open it", AfterOk::Keyring},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a fresh keyring and folders; the old ones put the environment back first.
        keyring.reset();
        env.reset();
        env = std::make_unique<TempEnvironment>();
        keyring = std::make_unique<KeyringSession>();
        ASSERT_TRUE(keyring->Started()) << keyring->Problem();
        errors.Clear();
        {
            ProgramStart first(endpoints);
            LogInRemembered(first);
        }
        const std::string remembered = ReadFile(env->IniPath());
        ASSERT_EQ(PasswordLine(env->IniPath()).rfind("k1.", 0), 0u);
        c.spoil(*keyring);

        sandbox.ClearLog();
        ProgramStart run(endpoints);
        run.form1->show();
        ASSERT_TRUE(WaitUntil([&] { return run.form2->isVisible(); }, 10s));
        EXPECT_EQ(run.form1->StatusText(1),
                  QString("The remembered password could not be opened: ") + c.reason + ".");
        EXPECT_EQ(run.form2->Edit1->text(), kDemoUser);
        EXPECT_EQ(run.form2->Edit2->text(), "");
        EXPECT_TRUE(run.form2->CheckBox1->isChecked());
        EXPECT_TRUE(run.state.credentials().encodedPassword.empty());
        EXPECT_TRUE(ServiceTargets().empty());
        EXPECT_EQ(run.listings.load(), 0);
        EXPECT_EQ(ReadFile(env->IniPath()), remembered) << "nothing overwritten before OK";
        EXPECT_TRUE(errors.Texts().empty());

        // The user types the password again and confirms.
        run.form2->Edit2->setText(kDemoPassword);
        run.form2->Button1Click();
        EXPECT_TRUE(WaitUntil([&] { return run.listings.load() == 1; }, 10s));
        EXPECT_EQ(ServiceTargets(), std::vector<std::string>{kDemoSettingsTarget});
        switch (c.afterOk) {
        case AfterOk::Keyring:
            EXPECT_EQ(run.form1->StatusText(1), "Got user settings.");
            EXPECT_EQ(PasswordLine(env->IniPath()).rfind("k1.", 0), 0u);
            EXPECT_FALSE(Exists(KeyFolder()));
            break;
        case AfterOk::KeyFile:
            EXPECT_EQ(run.form1->StatusText(1), "Got user settings.");
            EXPECT_EQ(PasswordLine(env->IniPath()).rfind("v1.", 0), 0u);
            EXPECT_TRUE(Exists(KeyFolder() + "/key"));
            break;
        case AfterOk::NotRemembered: {
            // A declined unlock is said so in a box, never passed over for a key file, and
            // keeps the earlier login: the user kept the keyring closed, nothing more.
            const std::string text = "Login not remembered: the password could not be protected "
                                     "(the keyring stayed locked). The earlier remembered login "
                                     "was kept.";
            EXPECT_EQ(run.form1->StatusText(1).toStdString(), text);
            EXPECT_EQ(errors.Texts(), std::vector<std::string>{text});
            EXPECT_EQ(ReadFile(env->IniPath()), remembered);
            EXPECT_FALSE(Exists(KeyFolder()));
            break;
        }
        }
    }
}

// A keyring daemon that comes up with the login collection locked (started by the session bus,
// as on desktops where logging in does not unlock it): the key is found there and its unlock
// asked for; with nobody to unlock it, the user is told the keyring stayed locked, not that the
// key is gone, and an OK then keeps the remembered login.
TEST_F(KeyringTest, KeyInALockedCollectionIsNotAMissingKey)
{
    {
        ProgramStart first(endpoints);
        LogInRemembered(first);
    }
    const std::string remembered = ReadFile(env->IniPath());
    ASSERT_EQ(PasswordLine(env->IniPath()).rfind("k1.", 0), 0u);
    ASSERT_TRUE(keyring->StartKeyring(KeyringSession::Start::Locked)) << keyring->Problem();
    ASSERT_EQ(keyring->SecretTool({"search", "--all", "application", "tovak-manager"}).exitCode, 0);

    EXPECT_EQ(tzm::LookUpKeyringKeys().status, tzm::KeyringStatus::Locked);
    const tzm::CredentialsLoad load = tzm::LoadCredentialsFile();
    EXPECT_EQ(load.statusText,
              "The remembered password could not be opened: the keyring stayed locked.");

    sandbox.ClearLog();
    errors.Clear();
    ProgramStart run(endpoints);
    run.form1->show();
    ASSERT_TRUE(WaitUntil([&] { return run.form2->isVisible(); }, 10s));
    EXPECT_EQ(run.form1->StatusText(1),
              "The remembered password could not be opened: the keyring stayed locked.");
    EXPECT_TRUE(ServiceTargets().empty());

    // OK with the box ticked meets the same locked keyring: the earlier login stays, in words.
    run.form2->Edit2->setText(kDemoPassword);
    run.form2->Button1Click();
    EXPECT_TRUE(WaitUntil([&] { return run.listings.load() == 1; }, 10s));
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{"Login not remembered: the password could not be "
                                       "protected (the keyring stayed locked). The earlier "
                                       "remembered login was kept."});
    EXPECT_EQ(ReadFile(env->IniPath()), remembered);
    EXPECT_EQ(keyring->StoredKeys().size(), 0u) << "nothing readable while locked";
    EXPECT_FALSE(Exists(KeyFolder()));
}

// A keyring without a "login" collection (gnome-keyring started on demand on a fresh account)
// cannot take the key: the key file takes it, and only when neither can does a box say so.
TEST_F(KeyringTest, KeyringThatCannotTakeTheKeyLeavesItToTheKeyFile)
{
    ASSERT_TRUE(keyring->StartKeyring(KeyringSession::Start::Empty)) << keyring->Problem();
    {
        ProgramStart first(endpoints);
        first.form1->show();
        ASSERT_TRUE(WaitUntil([&] { return first.form2->isVisible(); }, 5s));
        LogInRemembered(first);
        EXPECT_EQ(first.form1->StatusText(1), "Got user settings.");
    }
    EXPECT_TRUE(errors.Texts().empty());
    EXPECT_EQ(PasswordLine(env->IniPath()).rfind("v1.", 0), 0u);
    EXPECT_TRUE(Exists(KeyFolder() + "/key"));
    ExpectStartLogsIn();

    // Neither: the key file's folder cannot be made either.
    ASSERT_TRUE(tzm::RemoveCredentialsFile());
    std::filesystem::remove_all(KeyFolder());
    tzm::test::WriteFile(KeyFolder(), "not a folder");
    {
        ProgramStart run(endpoints);
        LogInRemembered(run);
    }
    const std::vector<std::string> boxes = errors.Texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Login not remembered: the password could not be protected (the keyring "
                        "cannot take the key: Object does not exist at path "
                        "\"/org/freedesktop/secrets/collection/login\"; the key file's folder "
                        "cannot be made).");
    EXPECT_FALSE(Exists(env->IniPath()));
}

// The unlock prompt of a locked keyring, answered by a prompter of the test's own: while it is
// open the window lives (its timers run, it says what it waits for, the service's controls are
// off, nothing is sent); the password typed there opens the remembered login.
TEST_F(KeyringTest, UnlockPromptAtStartKeepsTheWindowAliveAndItsPasswordLogsIn)
{
    {
        ProgramStart first(endpoints);
        LogInRemembered(first);
    }
    ASSERT_TRUE(keyring->StartKeyring(KeyringSession::Start::Locked)) << keyring->Problem();
    KeyringPrompter prompter(keyring->BusAddress(), KeyringPrompter::Reply::Hold);
    ASSERT_TRUE(prompter.Started());

    sandbox.ClearLog();
    ProgramStart run(endpoints);
    run.form1->show();
    ASSERT_TRUE(WaitUntil([&] { return prompter.Waiting(); }, 10s))
        << "the prompt was answered before the window went on";
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 5; }, 5s));
    EXPECT_TRUE(prompter.Waiting());
    EXPECT_EQ(run.form1->StatusText(1).toStdString(), tzm::kKeyringWaitAtStart);
    EXPECT_FALSE(run.form1->Button4->isEnabled());
    EXPECT_FALSE(run.form2->isVisible());
    EXPECT_TRUE(ServiceTargets().empty());

    prompter.Answer(KeyringPrompter::Reply::Password, KeyringSession::Password());
    ASSERT_TRUE(WaitUntil([&] { return run.listings.load() == 1; }, 10s));
    EXPECT_EQ(prompter.Prompts(), 1);
    EXPECT_EQ(ServiceTargets(), std::vector<std::string>{kDemoSettingsTarget});
    EXPECT_EQ(run.form1->StatusText(1), "Got user settings.");
    EXPECT_FALSE(run.form2->isVisible());
    EXPECT_TRUE(errors.Texts().empty());
}

// Declined at start-up, then at OK: each wait leaves the window alive, each refusal is said in
// its own words, and the earlier remembered login stays untouched.
TEST_F(KeyringTest, UnlockDeclinedAtStartAndAtOkKeepsTheRememberedLogin)
{
    {
        ProgramStart first(endpoints);
        LogInRemembered(first);
    }
    const std::string remembered = ReadFile(env->IniPath());
    ASSERT_TRUE(keyring->StartKeyring(KeyringSession::Start::Locked)) << keyring->Problem();
    KeyringPrompter prompter(keyring->BusAddress(), KeyringPrompter::Reply::Hold);
    ASSERT_TRUE(prompter.Started());

    sandbox.ClearLog();
    errors.Clear();
    ProgramStart run(endpoints);
    run.form1->show();
    ASSERT_TRUE(WaitUntil([&] { return prompter.Waiting(); }, 10s));
    prompter.Answer(KeyringPrompter::Reply::Decline);
    ASSERT_TRUE(WaitUntil([&] { return run.form2->isVisible(); }, 10s));
    EXPECT_EQ(run.form1->StatusText(1),
              "The remembered password could not be opened: the keyring stayed locked.");
    EXPECT_TRUE(run.form1->Button4->isEnabled());

    prompter.Answer(KeyringPrompter::Reply::Hold);
    run.form2->Edit2->setText(kDemoPassword);
    ASSERT_TRUE(run.form2->CheckBox1->isChecked());
    run.form2->Button1Click();
    ASSERT_TRUE(WaitUntil([&] { return prompter.Waiting(); }, 10s));
    EXPECT_EQ(run.form1->StatusText(1).toStdString(), tzm::kKeyringWaitAtOk);
    EXPECT_FALSE(run.form1->Button4->isEnabled());
    EXPECT_FALSE(run.form2->Button1->isEnabled());
    EXPECT_TRUE(ServiceTargets().empty());

    prompter.Answer(KeyringPrompter::Reply::Decline);
    ASSERT_TRUE(WaitUntil([&] { return run.listings.load() == 1; }, 10s));
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{"Login not remembered: the password could not be "
                                       "protected (the keyring stayed locked). The earlier "
                                       "remembered login was kept."});
    EXPECT_EQ(ReadFile(env->IniPath()), remembered);
    EXPECT_EQ(ServiceTargets(), std::vector<std::string>{kDemoSettingsTarget});
    EXPECT_TRUE(run.form2->Button1->isEnabled());
}

// Closing the window while the unlock prompt is open ends at once and leaves the prompt to the
// user (dismissing it would end gnome-keyring): the keyring still answers afterwards.
TEST_F(KeyringTest, ClosingWhileTheUnlockPromptIsOpenEndsAtOnce)
{
    {
        ProgramStart first(endpoints);
        LogInRemembered(first);
    }
    ASSERT_TRUE(keyring->StartKeyring(KeyringSession::Start::Locked)) << keyring->Problem();
    // Held far beyond the test's own timeout: a close that waited for it would never end.
    KeyringPrompter prompter(keyring->BusAddress(), KeyringPrompter::Reply::Hold, {}, 600s);
    ASSERT_TRUE(prompter.Started());
    {
        ProgramStart run(endpoints);
        run.form1->show();
        ASSERT_TRUE(WaitUntil([&] { return prompter.Waiting(); }, 10s));
    }
    EXPECT_TRUE(prompter.Waiting());
    prompter.Answer(KeyringPrompter::Reply::Decline);
    EXPECT_TRUE(WaitUntil([&] { return !prompter.Waiting(); }, 10s));
    const auto found = keyring->SecretTool({"search", "--all", "application", "tovak-manager"});
    EXPECT_EQ(found.exitCode, 0) << keyring->DaemonOutput();
}

// tovak-cli reads tovak.ini as the window does: through the keyring, and never sends the token
// in the password's place.
TEST_F(KeyringTest, CommandLineTakesTheLoginFromTheKeyringOrSendsNothing)
{
    const tzm::Credentials demo{tzm::FormEncode(kDemoUser), tzm::FormEncode(kDemoPassword)};
    ASSERT_EQ(tzm::SaveCredentialsFile(demo).outcome, tzm::CredentialsSave::Written);
    ASSERT_EQ(PasswordLine(env->IniPath()).rfind("k1.", 0), 0u);
    const std::vector<std::string> command{TZM_CLI_PATH, "--config", sandbox.configFile(),
                                           "settings"};

    sandbox.ClearLog();
    const tzm::test::ChildRun ok = tzm::test::RunToExit(command);
    EXPECT_EQ(ok.exitCode, 0) << ok.errors;
    EXPECT_EQ(ServiceTargets(), std::vector<std::string>{kDemoSettingsTarget});

    keyring->StopKeyring();
    sandbox.ClearLog();
    const tzm::test::ChildRun refused = tzm::test::RunToExit(command);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.errors.find("The remembered password could not be opened: no keyring "
                                  "answers on the session bus."),
              std::string::npos)
        << refused.errors;
    EXPECT_TRUE(ServiceTargets().empty());
}

} // namespace
