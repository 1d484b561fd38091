// The credentials dialog TForm2, the credentials file tovak.ini and the start-up load.

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "OperationOverrides.h"
#include "ServiceTestFixture.h"
#include "desktop/Mnemonics.h"
#include "platform/DataProtection.h"
#include "service/ActionRunner.h"
#include "service/CredentialsFile.h"
#include "service/CredentialsStore.h"
#include "service/FormEncoding.h"

using namespace std::chrono_literals;
using tzm::test::ErrorRecorder;
using tzm::test::Lines;
using tzm::test::ReadFile;
using tzm::test::SandboxProcess;
using tzm::test::TempEnvironment;
using tzm::test::WaitUntil;
using tzm::test::Windows;
using tzm::test::WriteFile;

namespace
{

// The mask keeps the permission, set-id and sticky bits and drops the file type, so results
// compare directly with values such as 0600. A path that cannot be examined gives 0. Symbolic
// links are followed, unlike in Exists().
mode_t FileMode(const std::string& path)
{
    struct stat info {
    };
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// lstat looks at the link itself, so a symbolic link counts as existing even when its target is
// gone.
bool Exists(const std::string& path)
{
    struct stat info {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

// Entries of the working directory other than tovak.ini (left-over temporary files).
QStringList Leftovers()
{
    // Hidden entries are included so that a temporary file with a leading dot would show up too.
    QStringList entries =
        QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.removeAll(QStringLiteral("tovak.ini"));
    return entries;
}

// A key the protection refuses to use: readable by others.
void SpoilProtectionKey(const TempEnvironment& env)
{
    // The key has the length that is accepted elsewhere in these tests, so its mode alone causes
    // the refusal. mkdir may fail because the folder exists, which does no harm. The mode is set
    // by chmod after writing, so the process's umask has no say in it.
    const std::string folder = env.DataHome() + "/tovak-manager";
    ::mkdir(folder.c_str(), 0700);
    WriteFile(folder + "/key", std::string(32, 'k'));
    ::chmod((folder + "/key").c_str(), 0644);
}

// Protect() for the current XDG_DATA_HOME works (a key is made on first use).
std::string OldFormFile(const std::string& userName, const std::string& password)
{
    // In this form both lines are scrambled, the password's as well, and neither has the "v1."
    // prefix of a protected password. Form encoding comes first and scrambling second, so a reader
    // has to undo them in reverse.
    return tzm::Scramble(tzm::FormEncode(userName)) + "\n" +
           tzm::Scramble(tzm::FormEncode(password)) + "\n";
}

// The windows are built in SetUp, when the temporary environment and the error recorder already
// exist, and taken down in TearDown while both are still there. Tests may replace the windows in
// between to play another start of the program.
class CredentialsTest : public ::testing::Test
{
protected:
    void SetUp() override { windows = std::make_unique<Windows>(tzm::Endpoints{}); }
    void TearDown() override { windows.reset(); }

    // Looked up at each call, because a test may replace the windows; a reference kept across that
    // would dangle.
    tzm::TForm2& dialog() { return *windows->form2; }
    tzm::TForm1& form() { return *windows->form1; }

    TempEnvironment env;
    ErrorRecorder errors;
    std::unique_ptr<Windows> windows;
};

TEST_F(CredentialsTest, DialogIsLaidOutAsDesigned)
{
    tzm::TForm2& d = dialog();
    EXPECT_EQ(d.windowTitle(), "Credentials");
    EXPECT_EQ(d.size(), QSize(249, 153));
    EXPECT_FALSE(d.isModal());
    struct Expected {
        QWidget* widget;
        QRect geometry;
        QString text;
    };
    const Expected controls[] = {
        {d.Label1, {8, 27, 82, 13}, "Tovak Username:"},        {d.Edit1, {117, 24, 121, 21}, ""},
        {d.Label2, {8, 62, 80, 13}, "Tovak Password:"},        {d.Edit2, {117, 59, 121, 21}, ""},
        {d.CheckBox1, {72, 86, 153, 17}, "Remember my login"}, {d.Button1, {46, 109, 75, 25}, "OK"},
        {d.CancelButton, {127, 109, 75, 25}, "Cancel"},
    };
    for (const auto& c : controls) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(c.widget)) {
            // A label keeps its designed place and grows to its text where the font needs it.
            EXPECT_EQ(label->pos(), c.geometry.topLeft()) << c.text.toStdString();
            EXPECT_EQ(label->height(), c.geometry.height()) << c.text.toStdString();
            // With a designed width of 82 and a size hint of 95 the label must be 95 wide; with a
            // hint of 70 it stays at 82.
            EXPECT_EQ(label->width(), std::max(c.geometry.width(), label->sizeHint().width()))
                << c.text.toStdString();
            text = tzm::WithoutMnemonics(label->text());
        } else {
            EXPECT_EQ(c.widget->geometry(), c.geometry) << c.text.toStdString();
        }
        // For a label both casts give null, so the text taken above stays as it is.
        if (auto* edit = qobject_cast<QLineEdit*>(c.widget))
            text = edit->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(c.widget))
            text = button->text();
        EXPECT_EQ(text, c.text);
    }
    EXPECT_FALSE(d.CheckBox1->isChecked());
    EXPECT_EQ(d.Edit2->echoMode(), QLineEdit::Password);
    // Typed credentials stay within 255 bytes of 8-bit text.
    EXPECT_EQ(d.Edit1->maxLength(), 255);
    EXPECT_EQ(d.Edit2->maxLength(), 255);
    // Tab order: the layout's, top down.
    const std::vector<QWidget*> expected{d.Edit1, d.Edit2, d.CheckBox1, d.Button1, d.CancelButton};
    std::vector<QWidget*> chain;
    // The focus chain is a ring that also runs through widgets not listed here. Those are skipped,
    // so the relative order of the five controls is what counts. The walk ends after a full circle
    // or once five are found, so a control missing from the chain cannot make it endless.
    QWidget* w = d.Edit1;
    do {
        if (std::find(expected.begin(), expected.end(), w) != expected.end())
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != d.Edit1 && chain.size() < expected.size());
    EXPECT_EQ(chain, expected);
}

TEST_F(CredentialsTest, SavedFileReadsBackTheSamePair)
{
    const std::string latin1Max(255, '\xFF'); // encodes to the longest value: 765 characters
    // The last user name holds a control byte, a delete, a high byte, a space, a tab and a line
    // feed. Written raw, the white space would break the two-line layout of the file, so the pair
    // depends on its form encoding to come back whole.
    const tzm::Credentials cases[] = {
        {"john", "secret"},
        {tzm::FormEncode("a b@c+d%e\xE9"), tzm::FormEncode("p w@+%\xE9&#=")},
        {tzm::FormEncode(latin1Max), tzm::FormEncode(latin1Max)},
        {tzm::FormEncode(std::string("\x01\x7F\x80 \t\n", 6)), "never-in-the-clear"},
    };
    for (const auto& credentials : cases) {
        SCOPED_TRACE(credentials.encodedUserName);
        ASSERT_EQ(tzm::SaveCredentialsFile(credentials).outcome, tzm::CredentialsSave::Written);
        const std::string text = ReadFile(env.IniPath());
        const auto lines = Lines(text);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(text.back(), '\n');
        // The two lines are treated differently: the user name is only scrambled and can be
        // recomputed here, while the password is protected and is known by its "v1." prefix.
        EXPECT_EQ(lines[0], tzm::Scramble(credentials.encodedUserName));
        EXPECT_EQ(lines[1].rfind("v1.", 0), 0u);
        EXPECT_EQ(lines[1].find(credentials.encodedPassword), std::string::npos);
        EXPECT_EQ(FileMode(env.IniPath()), 0600u);
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();

        const tzm::CredentialsLoad load = tzm::LoadCredentialsFile();
        // These are two separate answers: opened says that the file could be read, loaded that a
        // pair was found in it. An empty file gives the first without the second.
        EXPECT_TRUE(load.opened);
        ASSERT_TRUE(load.loaded.has_value());
        EXPECT_EQ(load.loaded->encodedUserName, credentials.encodedUserName);
        EXPECT_EQ(load.loaded->encodedPassword, credentials.encodedPassword);
        EXPECT_FALSE(load.loaded->passwordWasScrambled);
    }
}

TEST_F(CredentialsTest, SaveReplacesAnOpenFileAndTightensItsMode)
{
    // Longer than the new content on purpose: writing over it in place without cutting it would
    // leave the old tail behind and more than two lines.
    WriteFile(env.IniPath(),
              "old content that is much longer than the new one will be\nsecond\nthird\n");
    ::chmod(env.IniPath().c_str(), 0644);
    ASSERT_EQ(tzm::SaveCredentialsFile({"u", "p"}).outcome, tzm::CredentialsSave::Written);
    // The mode must be that of a newly saved file; the 0644 of the replaced one is not carried
    // over.
    EXPECT_EQ(FileMode(env.IniPath()), 0600u);
    EXPECT_EQ(Lines(ReadFile(env.IniPath())).size(), 2u);
    EXPECT_EQ(Lines(ReadFile(env.IniPath()))[0], tzm::Scramble("u"));
}

TEST_F(CredentialsTest, SaveThatCannotWriteLeavesNothingBehind)
{
    // The folder does not exist, and the check for leftovers shows that the save does not create
    // it either.
    const std::string path = env.WorkDir() + "/missing-folder/tovak.ini";
    EXPECT_EQ(tzm::SaveCredentialsFile({"u", "p"}, path).outcome, tzm::CredentialsSave::NotWritten);
    EXPECT_TRUE(Leftovers().isEmpty());
}

TEST_F(CredentialsTest, UnprotectablePasswordIsNeverWritten)
{
    WriteFile(env.IniPath(), "earlier\nfile\n");
    SpoilProtectionKey(env);
    // The save itself leaves the earlier file as it was. Forgetting the earlier login in this
    // situation belongs to the dialog's OK, tested further down.
    EXPECT_EQ(tzm::SaveCredentialsFile({"u", "p"}).outcome, tzm::CredentialsSave::NotProtected);
    EXPECT_EQ(ReadFile(env.IniPath()), "earlier\nfile\n");
    EXPECT_TRUE(Leftovers().isEmpty());
}

TEST_F(CredentialsTest, RemoveIsFineWithAMissingFile)
{
    // True means that there is no file afterwards, not that one was deleted.
    EXPECT_TRUE(tzm::RemoveCredentialsFile());
    WriteFile(env.IniPath(), "a\nb\n");
    EXPECT_TRUE(tzm::RemoveCredentialsFile());
    EXPECT_FALSE(Exists(env.IniPath()));
}

TEST_F(CredentialsTest, FilesOfAnyContentLoadWithoutHarm)
{
    std::string allBytes;
    // 64 rounds of 256 bytes make 16384 bytes. Each round contains white space, so the content
    // falls into many tokens and the first two are taken as a pair.
    for (int round = 0; round < 64; ++round)
        for (int b = 0; b < 256; ++b)
            allBytes += static_cast<char>(b);
    // Two of these with their line feeds come to 80002 bytes. The first fits whole and the second
    // is cut, but a cut token is still a token, so the file loads.
    const std::string hugeToken(40000, 'A');
    struct Case {
        const char* name;
        std::string content;
        bool loaded;
    };
    // A file loads when it holds two tokens separated by white space. A blank first line is
    // therefore skipped and "v1.AAAA" is left as the only token, which is too few. NUL is not
    // white space: a thousand of them are one token, while "\0\0\n\0\n" holds two.
    const Case cases[] = {
        {"empty", "", false},
        {"one line", "justone\n", false},
        {"white space only", " \n\n\t \r\n", false},
        {"empty user-name line", "\nv1.AAAA\n", false},
        {"one line of a megabyte", std::string(1 << 20, 'x'), false},
        {"two long tokens, the second cut by the read limit", hugeToken + "\n" + hugeToken + "\n",
         true},
        {"binary", allBytes, true},
        {"NULs only: one token", std::string(1000, '\0'), false},
        {"NULs as values", std::string("\0\0\n\0\n", 5), true},
        {"no final line feed", "user\npass", true},
        {"three lines", "user\npass\nextra\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(env.IniPath(), c.content);
        const tzm::CredentialsLoad load = tzm::LoadCredentialsFile();
        EXPECT_TRUE(load.opened);
        EXPECT_EQ(load.loaded.has_value(), c.loaded);
        // The limits apply to both forms: the encoded value may be up to three times as long as
        // the decoded one, since a byte can turn into "%FF".
        if (load.loaded) {
            // Whatever the file holds, the values stay within the typed limit once decoded.
            EXPECT_LE(tzm::FormDecode(load.loaded->encodedUserName).size(), tzm::kCredentialLimit);
            EXPECT_LE(tzm::FormDecode(load.loaded->encodedPassword).size(), tzm::kCredentialLimit);
            EXPECT_LE(load.loaded->encodedUserName.size(), tzm::kEncodedCredentialLimit);
            EXPECT_LE(load.loaded->encodedPassword.size(), tzm::kEncodedCredentialLimit);
        }
        // The start-up load takes it the same way, and the dialog shows what it took.
        EXPECT_EQ(form().LoadCredentialsAtStartup(), c.loaded);
    }
}

TEST_F(CredentialsTest, WhatIsNoFileDoesNotOpen)
{
    EXPECT_FALSE(tzm::CredentialsFileOpens());
    EXPECT_FALSE(tzm::LoadCredentialsFile().opened);

    // A directory can be opened for reading on POSIX systems, so a successful open alone does not
    // make it a file.
    ASSERT_EQ(::mkdir(env.IniPath().c_str(), 0700), 0);
    EXPECT_FALSE(tzm::CredentialsFileOpens());
    EXPECT_FALSE(tzm::LoadCredentialsFile().opened);
    EXPECT_FALSE(form().LoadCredentialsAtStartup());
    ::rmdir(env.IniPath().c_str());

    // A FIFO must neither block the start nor count as a file.
    ASSERT_EQ(::mkfifo(env.IniPath().c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain
    // blocking open would hang on this line.
    EXPECT_FALSE(tzm::CredentialsFileOpens());
    EXPECT_FALSE(tzm::LoadCredentialsFile().opened);
}

TEST_F(CredentialsTest, StartupLoadFillsPairAndDialog)
{
    const std::string userName = "demo user@tovak \xE9";
    const std::string password = "s3cret pass%+";
    ASSERT_EQ(
        tzm::SaveCredentialsFile({tzm::FormEncode(userName), tzm::FormEncode(password)}).outcome,
        tzm::CredentialsSave::Written);
    ASSERT_TRUE(form().LoadCredentialsAtStartup());
    const tzm::Credentials pair = windows->state.credentials();
    // The shared state holds the encoded pair and the dialog the plain one. In the user name the
    // space becomes "+", "@" becomes "%40" and the byte E9 becomes "%E9"; in the password "%"
    // becomes "%25" and "+" becomes "%2B".
    EXPECT_EQ(pair.encodedUserName, "demo+user%40tovak+%E9");
    EXPECT_EQ(pair.encodedPassword, "s3cret+pass%25%2B");
    EXPECT_EQ(dialog().Edit1->text(), QString::fromLatin1(userName.c_str()));
    EXPECT_EQ(dialog().Edit2->text(), QString::fromLatin1(password.c_str()));
}

// A protected password that does not open is never sent in any form: the dialog asks for it,
// with the user name filled in and the reason in the status bar, and tovak.ini stays as it is
// until OK.
TEST_F(CredentialsTest, ProtectedPasswordThatDoesNotOpenLogsNobodyInAndSaysWhy)
{
    // The spoiling is kept as a function because it has to run after the save, on the key which
    // that save made.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* reason;
    };
    const std::string keyFile = env.DataHome() + "/tovak-manager/key";
    const Case cases[] = {
        {"key file missing", [&] { ::unlink(keyFile.c_str()); }, "the key file is missing"},
        {"another key file",
         [&] {
             // Length and mode are those of a usable key, so the key is accepted and the failure
             // comes only when the password is opened with it.
             WriteFile(keyFile, std::string(32, 'o'));
             ::chmod(keyFile.c_str(), 0600);
         },
         "the key file's key does not open it"},
        {"key file readable by others", [&] { ::chmod(keyFile.c_str(), 0644); },
         "the key file is not private to you or is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a form that has not been shown yet, since its first show starts the
        // load. Resetting first destroys the old windows before the new ones are made; a plain
        // assignment would have both alive for a moment.
        windows.reset();
        windows = std::make_unique<Windows>(tzm::Endpoints{});
        int settingsRuns = 0;
        tzm::test::OverrideOperation(form(), tzm::test::Op::Settings, [&] { ++settingsRuns; });
        ::unlink(keyFile.c_str());
        // The key file has just been deleted, so this save makes a new one. File and key match
        // until the case spoils the key.
        ASSERT_EQ(tzm::SaveCredentialsFile({"demo+user%40tovak", "s3cret+pass"}).outcome,
                  tzm::CredentialsSave::Written);
        const std::string remembered = ReadFile(env.IniPath());
        c.spoil();

        const tzm::CredentialsLoad load = tzm::LoadCredentialsFile();
        ASSERT_TRUE(load.loaded.has_value());
        EXPECT_EQ(load.loaded->encodedUserName, "demo+user%40tovak");
        // The user name survives, while the password comes back empty with the reason beside it.
        // An empty password is how the rest of the program sees that there is no login yet.
        EXPECT_EQ(load.loaded->encodedPassword, "");
        EXPECT_FALSE(load.loaded->passwordWasScrambled);
        EXPECT_EQ(load.loaded->passwordNotOpened, c.reason);
        EXPECT_EQ(load.statusText,
                  std::string("The remembered password could not be opened: ") + c.reason + ".");

        // The first show runs the start-up load, which finds no usable password and brings up the
        // dialog.
        form().show();
        ASSERT_TRUE(WaitUntil([&] { return dialog().isVisible(); }, 5s));
        EXPECT_EQ(form().StatusText(1), QString::fromStdString(load.statusText));
        EXPECT_EQ(dialog().Edit1->text(), "demo user@tovak");
        EXPECT_EQ(dialog().Edit2->text(), "");
        // The tick follows from tovak.ini opening, even though the password in it does not.
        EXPECT_TRUE(dialog().CheckBox1->isChecked());
        EXPECT_EQ(settingsRuns, 0);
        EXPECT_EQ(windows->state.RefreshRequested.load(), 0);
        EXPECT_TRUE(windows->state.credentials().encodedPassword.empty());
        // Byte for byte the same, so the password can be opened again if the right key file
        // returns.
        EXPECT_EQ(ReadFile(env.IniPath()), remembered);
        windows.reset();
    }
}

TEST_F(CredentialsTest, FormShowTicksTheBoxWhenTheFileOpens)
{
    dialog().ShowNonModal();
    EXPECT_FALSE(dialog().CheckBox1->isChecked());
    dialog().hide();

    // This content is no protected login. That the file opens is enough for the tick.
    WriteFile(env.IniPath(), "a\nb\n");
    dialog().ShowNonModal();
    EXPECT_TRUE(dialog().CheckBox1->isChecked());
    dialog().hide();

    // Showing it again without the file leaves the tick alone.
    ::unlink(env.IniPath().c_str());
    dialog().ShowNonModal();
    EXPECT_TRUE(dialog().CheckBox1->isChecked());
}

TEST_F(CredentialsTest, OkRunsItsStepsInOrder)
{
    // On the settings/import worker: everything before the settings retrieval has happened, the
    // listing has not (its refresh is asked for, and waits for these settings).
    std::atomic<int> settingsRuns{0};
    // Runs on a worker thread, hence the atomic counter. The checks inside do not stop the test; a
    // fatal one would only leave the lambda.
    tzm::test::OverrideOperation(form(), tzm::test::Op::Settings, [&] {
        ++settingsRuns;
        EXPECT_EQ(windows->state.credentials().encodedUserName, "demo+user%40tovak");
        EXPECT_EQ(windows->state.credentials().encodedPassword, "s3cret+pass");
        const auto lines = Lines(ReadFile(env.IniPath()));
        EXPECT_EQ(lines.size(), 2u);
        EXPECT_EQ(windows->listings.load(), 0);
    });
    tzm::test::OverrideOperation(form(), tzm::test::Op::Listing, [&] { ++windows->listings; });

    dialog().ShowNonModal();
    // Simulated keys and clicks need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
    QTest::keyClicks(dialog().Edit1, "demo user@tovak");
    QTest::keyClicks(dialog().Edit2, "s3cret pass");
    QTest::mouseClick(dialog().CheckBox1, Qt::LeftButton);
    ASSERT_TRUE(dialog().CheckBox1->isChecked());
    QTest::mouseClick(dialog().Button1, Qt::LeftButton);
    // OK hides the dialog before it hands the login over.
    EXPECT_FALSE(dialog().isVisible());

    // The listing comes last, so waiting for it also waits for the settings retrieval, and the
    // count below can be read without a wait of its own.
    EXPECT_TRUE(WaitUntil([&] { return windows->listings.load() == 1; }, 5s));
    EXPECT_EQ(settingsRuns.load(), 1);
    EXPECT_TRUE(WaitUntil([&] { return form().Button4->isEnabled(); }, 5s));
}

TEST_F(CredentialsTest, OkUntickedForgetsTheFile)
{
    std::atomic<int> settingsRuns{0};
    tzm::test::OverrideOperation(form(), tzm::test::Op::Settings, [&] {
        ++settingsRuns;
        // The file is already gone when the settings are fetched, so forgetting does not depend on
        // how the login turns out.
        EXPECT_FALSE(Exists(env.IniPath()));
    });
    WriteFile(env.IniPath(), "a\nb\n");
    dialog().Edit1->setText("x");
    dialog().Edit2->setText("y");
    dialog().CheckBox1->setChecked(false);
    // Calls the handler directly; the dialog need not be shown for it.
    dialog().Button1Click();
    EXPECT_TRUE(WaitUntil([&] { return windows->listings.load() == 1; }, 5s));
    EXPECT_EQ(settingsRuns.load(), 1);

    // No file at all is no error either.
    dialog().Button1Click();
    // The listing count runs on from the first click, so 2 means that the second login went all
    // the way through as well.
    EXPECT_TRUE(WaitUntil([&] { return windows->listings.load() == 2; }, 5s));
    EXPECT_EQ(settingsRuns.load(), 2);
}

TEST_F(CredentialsTest, OkWithAFieldLeftEmptyLeavesTheFileAloneAndAsksAgain)
{
    std::atomic<int> settingsRuns{0};
    tzm::test::OverrideOperation(form(), tzm::test::Op::Settings, [&] { ++settingsRuns; });
    struct Case {
        const char* name;
        const char* userName;
        const char* password;
        bool ticked;
    };
    // The unticked case matters most: with both fields filled, OK without the tick deletes the
    // file, as the test above shows. An incomplete login must not do so.
    for (const Case& c :
         {Case{"nothing, ticked", "", "", true}, Case{"no password, ticked", "demo", "", true},
          Case{"no user name, unticked", "", "pass", false}}) {
        SCOPED_TRACE(c.name);
        WriteFile(env.IniPath(), "earlier\nlogin\n");
        dialog().Edit1->setText(c.userName);
        dialog().Edit2->setText(c.password);
        dialog().CheckBox1->setChecked(c.ticked);
        dialog().Button1Click();
        // The message is waited for first; the file and the dialog are looked at once OK has been
        // dealt with.
        EXPECT_TRUE(WaitUntil([&] { return form().StatusText(1) == tzm::kLogInFirstText; }));
        EXPECT_EQ(ReadFile(env.IniPath()), "earlier\nlogin\n");
        EXPECT_TRUE(dialog().isVisible());
        EXPECT_TRUE(form().Button4->isEnabled());
        dialog().hide();
        // Hiding the dialog and clearing the text makes the next case prove itself, instead of
        // passing on what this one left behind.
        form().SetStatusText(1, QString());
    }
    EXPECT_EQ(settingsRuns.load(), 0);
    EXPECT_EQ(windows->listings.load(), 0);
}

TEST_F(CredentialsTest, OkWithUnprotectablePasswordWritesNothingAndSaysSo)
{
    std::atomic<int> settingsRuns{0};
    tzm::test::OverrideOperation(form(), tzm::test::Op::Settings, [&] { ++settingsRuns; });
    // Spoiled before OK is pressed, so the key is refused when the password is to be protected.
    SpoilProtectionKey(env);
    dialog().Edit1->setText("user");
    dialog().Edit2->setText("pass");
    dialog().CheckBox1->setChecked(true);
    dialog().Button1Click();
    EXPECT_FALSE(Exists(env.IniPath()));
    EXPECT_TRUE(Leftovers().isEmpty());
    // Said after the settings retrieval, before the refresh; the login itself goes on.
    EXPECT_TRUE(WaitUntil([&] { return windows->listings.load() == 1; }, 5s));
    // The reason in brackets is the one the load gives for the same state of the key file.
    EXPECT_EQ(form().StatusText(1), "Login not remembered: the password could not be protected "
                                    "(the key file is not private to you or is damaged).");
    EXPECT_EQ(settingsRuns.load(), 1);
    // Remembering and logging in are independent: the typed login is used although it could not be
    // stored.
    EXPECT_EQ(windows->state.credentials().encodedUserName, "user");
}

// The earlier file holds the earlier login: kept, the next start would log in with it although
// the user just typed another.
TEST_F(CredentialsTest, OkWithUnprotectablePasswordForgetsTheEarlierLogin)
{
    tzm::test::OverrideOperation(form(), tzm::test::Op::Settings, [] {});
    // Makes a complete earlier login together with its key. Only the mode of the key is changed
    // afterwards, so the earlier file is still in place when OK is pressed.
    ASSERT_EQ(tzm::SaveCredentialsFile({"old+user", "old+pass"}).outcome,
              tzm::CredentialsSave::Written);
    ::chmod((env.DataHome() + "/tovak-manager/key").c_str(), 0644);
    dialog().Edit1->setText("new user");
    dialog().Edit2->setText("new pass");
    dialog().CheckBox1->setChecked(true);
    dialog().Button1Click();
    // Said once the login's settings retrieval (here replaced) is over.
    EXPECT_TRUE(WaitUntil([&] { return windows->listings.load() == 1; }, 5s));
    EXPECT_EQ(form().StatusText(1),
              "Login not remembered: the password could not be protected (the key file is not "
              "private to you or is damaged). The earlier remembered login was forgotten.");
    EXPECT_FALSE(Exists(env.IniPath()));
    EXPECT_TRUE(Leftovers().isEmpty());
    EXPECT_EQ(windows->state.credentials().encodedUserName, "new+user");

    // The next start logs nobody in: the dialog asks.
    Windows next(tzm::Endpoints{});
    // A second set of windows reads the same working folder, as a new start of the program would.
    EXPECT_FALSE((*next.form1).LoadCredentialsAtStartup());
    EXPECT_TRUE(next.state.credentials().encodedUserName.empty());
}

// A save that was killed before its rename left tovak.ini.XXXXXX behind, holding a protected
// password: the next save, or forgetting the login, removes it and nothing else.
TEST_F(CredentialsTest, LeftoverTemporaryFilesGoAtTheNextSave)
{
    const std::string work = env.WorkDir();
    for (bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "save" : "forget");
        const std::vector<std::string> leftovers = {"tovak.ini.AbC123", "tovak.ini.zzzzzz"};
        // Each of these misses the pattern in one respect. A temporary file is "tovak.ini." and
        // six letters or digits; here the tail has five characters, then seven, then a hyphen, and
        // then the front part differs. "folder" and "linked" have six letters but are a directory
        // and a symbolic link, not regular files.
        const std::vector<std::string> kept = {"tovak.ini.12345",  "tovak.ini.1234567",
                                               "tovak.ini.ab-def", "other.ini.abc123",
                                               "tovak.ini.folder", "tovak.ini.linked"};
        for (const std::string& name : leftovers)
            WriteFile(work + "/" + name, "u\nv1.token-of-a-killed-save\n");
        // On the second pass these still exist. mkdir and symlink then fail without effect, and
        // the plain files are written again with the same text.
        for (const std::string& name : kept) {
            if (name == "tovak.ini.folder")
                ::mkdir((work + "/" + name).c_str(), 0700);
            else if (name == "tovak.ini.linked")
                ::symlink((work + "/tovak.ini.12345").c_str(), (work + "/" + name).c_str());
            else
                WriteFile(work + "/" + name, "not ours");
        }

        const tzm::RememberResult result =
            tzm::RememberCredentials({"u", "p"}, remember, env.IniPath());
        // The outcome is Written for forgetting too, so it means that the request was carried out;
        // whether a file exists afterwards depends on the flag.
        EXPECT_EQ(result.outcome, tzm::CredentialsSave::Written);
        EXPECT_EQ(Exists(env.IniPath()), remember);
        for (const std::string& name : leftovers)
            EXPECT_FALSE(Exists(work + "/" + name)) << name;
        QStringList expected;
        for (const std::string& name : kept)
            expected << QString::fromStdString(name);
        // Both lists are sorted the same way, since the order of a directory listing need not
        // match the order above. tovak.ini itself is already left out by Leftovers().
        expected.sort();
        QStringList left = Leftovers();
        left.sort();
        EXPECT_EQ(left, expected);
    }
}

// tovak.ini is opened as the key file is: a symbolic link, or a file of another user, is no
// credentials file (a link to /etc/passwd would send its first two words as user and password).
TEST_F(CredentialsTest, OnlyARegularFileOfTheUserIsRead)
{
    // A complete credentials file of the same user. It would load under its own path, so the
    // refusal below is due to the link alone.
    const std::string elsewhere = env.WorkDir() + "/elsewhere.ini";
    ASSERT_EQ(tzm::SaveCredentialsFile({"user", "pass"}, elsewhere).outcome,
              tzm::CredentialsSave::Written);
    for (const std::string& target : {elsewhere, std::string("/etc/passwd")}) {
        SCOPED_TRACE(target);
        ::unlink(env.IniPath().c_str());
        ASSERT_EQ(::symlink(target.c_str(), env.IniPath().c_str()), 0);
        EXPECT_FALSE(tzm::CredentialsFileOpens());
        EXPECT_FALSE(tzm::LoadCredentialsFile().opened);
        EXPECT_FALSE((form()).LoadCredentialsAtStartup());
        EXPECT_TRUE(windows->state.credentials().encodedUserName.empty());
        // Unticked first, because showing the dialog sets the tick when the file opens but does
        // not clear one that is already there.
        dialog().CheckBox1->setChecked(false);
        dialog().ShowNonModal();
        EXPECT_FALSE(dialog().CheckBox1->isChecked());
        dialog().hide();
    }
    // Saving over the link replaces the link, never what it points at.
    const std::string passwd = ReadFile("/etc/passwd");
    // The new file takes the place of the name tovak.ini in the folder, and the link goes with the
    // old entry. From here on it is a regular file and opens again.
    ASSERT_EQ(tzm::SaveCredentialsFile({"user", "pass"}).outcome, tzm::CredentialsSave::Written);
    EXPECT_EQ(ReadFile("/etc/passwd"), passwd);
    EXPECT_TRUE(tzm::LoadCredentialsFile().opened);

    // A file of another user (only root can make one here).
    if (::getuid() == 0) {
        // Root can read the file whatever its mode, so the refusal has to come from comparing the
        // owner.
        ASSERT_EQ(::chown(env.IniPath().c_str(), 65534, 65534), 0);
        EXPECT_FALSE(tzm::CredentialsFileOpens());
        EXPECT_FALSE(tzm::LoadCredentialsFile().opened);
    }
}

TEST_F(CredentialsTest, OkWithUnwritableFileGoesOnSilently)
{
    std::atomic<int> settingsRuns{0};
    tzm::test::OverrideOperation(form(), tzm::test::Op::Settings, [&] { ++settingsRuns; });
    ASSERT_EQ(::mkdir(env.IniPath().c_str(), 0700), 0); // a folder where the file should go
    // Something inside keeps the folder from being removed as an empty one, so the save cannot
    // clear the way for its file.
    ASSERT_EQ(::mkdir((env.IniPath() + "/inside").c_str(), 0700), 0);
    dialog().Edit1->setText("user");
    dialog().Edit2->setText("pass");
    dialog().CheckBox1->setChecked(true);
    dialog().Button1Click();
    EXPECT_TRUE(WaitUntil([&] { return windows->listings.load() == 1; }, 5s));
    EXPECT_EQ(settingsRuns.load(), 1);
    // A file that cannot be written raises no error box, and the login goes on to its listing.
    EXPECT_TRUE(errors.Texts().empty());
    // Leftovers() leaves out the name tovak.ini, so the folder does not count; the temporary file
    // of the failed save would.
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(CredentialsTest, OldScrambledFileIsRewrittenProtectedAtTheNextOk)
{
    tzm::test::OverrideOperation(form(), tzm::test::Op::Settings, [] {});
    // Written by hand in the scrambled form, which the program still reads although its own save
    // protects the password.
    WriteFile(env.IniPath(), OldFormFile("old user", "old pass"));
    ASSERT_TRUE(form().LoadCredentialsAtStartup());
    EXPECT_EQ(windows->state.credentials().encodedPassword, "old+pass");
    EXPECT_EQ(dialog().Edit1->text(), "old user");
    EXPECT_EQ(dialog().Edit2->text(), "old pass");

    dialog().ShowNonModal(); // ticks the box: the file opens
    ASSERT_TRUE(dialog().CheckBox1->isChecked());
    dialog().Button1Click();
    ASSERT_TRUE(WaitUntil([&] { return windows->listings.load() == 1; }, 5s));
    const auto lines = Lines(ReadFile(env.IniPath()));
    ASSERT_EQ(lines.size(), 2u);
    // The user name's line has the same form before and after; what changes is the password's
    // line.
    EXPECT_EQ(lines[0], tzm::Scramble("old+user"));
    EXPECT_EQ(lines[1].rfind("v1.", 0), 0u);
    const auto load = tzm::LoadCredentialsFile();
    ASSERT_TRUE(load.loaded.has_value());
    // The flag tells a password read from the scrambled form from a protected one, so it must be
    // off after the rewrite.
    EXPECT_FALSE(load.loaded->passwordWasScrambled);
    EXPECT_EQ(load.loaded->encodedPassword, "old+pass");
}

TEST_F(CredentialsTest, FirstShowWithoutFileShowsTheDialogAndAsksNothing)
{
    std::atomic<int> settingsRuns{0};
    tzm::test::OverrideOperation(form(), tzm::test::Op::Settings, [&] { ++settingsRuns; });
    form().show();
    EXPECT_TRUE(WaitUntil([&] { return dialog().isVisible(); }, 5s));
    // The dialog is up by now, so the start-up has made its decision: without a file it neither
    // fetches settings nor asks for a refresh.
    EXPECT_EQ(settingsRuns.load(), 0);
    EXPECT_EQ(windows->state.RefreshRequested.load(), 0);
    EXPECT_TRUE(form().Button4->isEnabled());
}

TEST_F(CredentialsTest, FirstShowWithFileFetchesSettingsThenAsksForARefresh)
{
    // The listings run when the settings retrieval ran, on the settings/import worker.
    std::atomic<int> listingsAtSettings{-1};
    std::atomic<int> settingsRuns{0};
    tzm::test::OverrideOperation(form(), tzm::test::Op::Settings, [&] {
        // Stored before the counter goes up. The test waits for the counter, so the value is in
        // place when it is read.
        listingsAtSettings = windows->listings.load();
        ++settingsRuns;
    });
    ASSERT_EQ(tzm::SaveCredentialsFile({"demo+user%40tovak", "s3cret+pass"}).outcome,
              tzm::CredentialsSave::Written);
    form().show();
    EXPECT_TRUE(WaitUntil([&] { return settingsRuns.load() == 1; }, 5s));
    // 0 means that the settings came before the first listing; the starting value of -1 would mean
    // that the retrieval had never stored anything.
    EXPECT_EQ(listingsAtSettings.load(), 0);
    EXPECT_TRUE(WaitUntil([&] { return windows->listings.load() == 1; }, 5s));
    // The login came from the file, so the dialog stays hidden, but its fields are filled for the
    // next time it is opened.
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_EQ(dialog().Edit1->text(), "demo user@tovak");
    EXPECT_EQ(dialog().Edit2->text(), "s3cret pass");
    EXPECT_EQ(windows->state.credentials().encodedUserName, "demo+user%40tovak");
}

// Against the service: with the credentials dialog dismissed (or OK pressed with nothing typed)
// no action of the service goes out; each says so and leaves the window usable.
TEST(CredentialsOnTheWire, WithoutCredentialsNothingIsSentAndTheStatusBarSaysLogInFirst)
{
    // The order of declaration matters: the windows come last and are destroyed first, while the
    // service, the folders and the recorder they work with still exist.
    SandboxProcess sandbox(tzm::test::SandboxData{tzm::test::ServiceTestDataJson()});
    TempEnvironment env;
    ErrorRecorder errors;
    tzm::test::ProgramWindowsOptions options;
    options.dialogs = tzm::test::kForm2 | tzm::test::kForm4 | tzm::test::kForm6;
    options.quietPricePass = true;
    options.declineOffer = true;
    tzm::test::ProgramWindows windows(tzm::test::EndpointsOf(sandbox), options);
    tzm::TForm1& form = *windows.form1;

    // A new user: no tovak.ini, so the dialog comes up; the user closes it.
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return windows.form2->isVisible(); }));
    windows.form2->close();
    form.activateWindow();
    // F5 reaches the form's shortcut only while its window is active, and closing the dialog does
    // not make it so at once.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"F5", [&] { QTest::keyClick(&form, Qt::Key_F5); }},
        {"Refresh", [&] { form.Button4->click(); }},
        {"Add",
         [&] {
             form.Edit1->setText("31000001");
             form.Edit2->setText("10.00");
             form.Button1->click();
         }},
        {"Purge", [&] { form.PurgeCompletedAuctions1Click(); }},
        {"Import", [&] { form.ImporteBayWatchlist1Click(); }},
        {"OK with nothing typed",
         [&] {
             windows.form2->Button1Click();
             // It asks again.
             EXPECT_TRUE(windows.form2->isVisible());
         }},
        {"F5 after that",
         [&] {
             // The case before this one leaves the dialog open. It has to go, and the form has to
             // be active again, before the key can reach it.
             windows.form2->close();
             form.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
             QTest::keyClick(&form, Qt::Key_F5);
         }},
    };
    // Three of the cases go through this button: F5, Refresh and the F5 at the end.
    QSignalSpy refreshClicks(form.Button4, &QPushButton::clicked);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the message waited for below must come from this case and not from the
        // one before.
        form.SetStatusText(1, QString());
        c.act();
        EXPECT_TRUE(WaitUntil([&] { return form.StatusText(1) == tzm::kLogInFirstText; }))
            << form.StatusText(1).toStdString();
        EXPECT_TRUE(form.Button4->isEnabled());
        EXPECT_TRUE(form.Button1->isEnabled());
        // The sum covers the three kinds of request at once: a pending refresh, addition or purge
        // would make it differ from 0.
        EXPECT_EQ(windows.state.RefreshRequested.load() + windows.state.AddRequested.load() +
                      windows.state.PurgeRequested.load(),
                  0);
    }
    // F5 went the way of the button each time.
    EXPECT_EQ(refreshClicks.count(), 3);
    // No question was asked for a purge that could not be sent, and no box came up.
    EXPECT_TRUE(errors.Questions().empty());
    EXPECT_TRUE(errors.Texts().empty());
    // Looked at once, after the last case, so it covers the whole sequence.
    EXPECT_TRUE(tzm::test::ServiceLog(sandbox).empty());
}

// Against the service: what the dialog's OK puts on the wire for credentials with every byte
// the form encoding treats specially.
TEST(CredentialsOnTheWire, OkSendsTheEncodedPairExactly)
{
    SandboxProcess sandbox(tzm::test::SandboxData{tzm::test::ServiceTestDataJson()});
    TempEnvironment env;
    ErrorRecorder errors;
    Windows windows(tzm::test::EndpointsOf(sandbox));

    // The texts are decoded from UTF-8 here, while the program sends them as 8-bit text.
    const QString userName = QString::fromUtf8(tzm::test::kSpecial.userName);
    const QString password = QString::fromUtf8(tzm::test::kSpecial.password);
    windows.form2->Edit1->setText(userName);
    windows.form2->Edit2->setText(password);
    windows.form2->CheckBox1->setChecked(true);
    windows.form2->Button1Click();
    // The login ends with its refresh request (the listing is counted, not sent).
    ASSERT_TRUE(WaitUntil([&] { return windows.listings.load() == 1; }));

    const auto requests = tzm::test::ServiceLog(sandbox);
    // One request, the settings: the listing that follows is only counted by the windows used
    // here.
    ASSERT_EQ(requests.size(), 1u);
    // One byte per character shows in "Zo%EB"; UTF-8 would have given "%C3%AB". The space becomes
    // "+", so a real plus has to go out as "%2B". The log masks the password, which is why its
    // encoding is checked in the shared state further down.
    EXPECT_EQ(
        requests[0].target,
        "/tvm1.php?username=Zo%EB+o%27Neil%2B1%40100%25+x&password=***&getsettings=1&notags=1");
    // The service took the password: the settings of that account arrived.
    EXPECT_TRUE(errors.Texts().empty());
    EXPECT_EQ(windows.form1->StatusText(1), "Got user settings.");
    EXPECT_TRUE(windows.state.MirrorEnabled.load());
    EXPECT_EQ(windows.state.credentials().encodedPassword, "p%40ss+%2B%25%E9%26%23%3D");

    // Remembered byte for byte: the next start fills the dialog with the same texts.
    Windows next(tzm::test::EndpointsOf(sandbox));
    ASSERT_TRUE(next.form1->LoadCredentialsAtStartup());
    // Compared with the typed texts, so encoding, saving, loading and decoding must cancel out
    // exactly.
    EXPECT_EQ(next.form2->Edit1->text(), userName);
    EXPECT_EQ(next.form2->Edit2->text(), password);
    EXPECT_EQ(next.state.credentials().encodedUserName,
              windows.state.credentials().encodedUserName);
}

} // namespace
