// A new user's first and second start against tovak-sandbox, with the windows built as the
// program builds them: the credentials dialog, the remembered login, the user's settings and
// the refresh request that follows.

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ServiceTestFixture.h"
#include "service/CredentialsFile.h"
#include "service/FormEncoding.h"

using namespace std::chrono_literals;
using tzm::test::ErrorRecorder;
using tzm::test::kDemoPassword;
using tzm::test::kDemoSettingsTarget;
using tzm::test::kDemoUser;
using tzm::test::Lines;
using tzm::test::ProgramStart;
using tzm::test::ReadFile;
using tzm::test::SandboxProcess;
using tzm::test::TempEnvironment;
using tzm::test::WaitUntil;

namespace
{

class ServiceAccessTest : public ::testing::Test
{
protected:
    void SetUp() override { endpoints = tzm::test::EndpointsOf(sandbox); }

    std::vector<std::string> ServiceTargets() { return tzm::test::ServiceTargets(sandbox); }

    // The demo user is a mirror subscriber with comments, offsets 8 and 6.
    void ExpectDemoSettingsApplied(ProgramStart& run)
    {
        tzm::TForm1& form = *run.form1;
        EXPECT_TRUE(run.state.CommentsEnabled.load());
        EXPECT_TRUE(run.state.MirrorEnabled.load());
        EXPECT_FALSE(form.Edit3->isHidden());
        EXPECT_EQ(form.StringGrid1->y(), 88);
        EXPECT_EQ(form.Grid().columnCount(), 10);
        EXPECT_EQ(form.ComboBox2->currentText(), "8");
        EXPECT_EQ(form.ComboBox3->currentText(), "6");
        EXPECT_EQ(run.state.auctionHost(), "localhost:" + std::to_string(sandbox.auctionPort()));
        EXPECT_EQ(run.offer->Shown(), 0);
    }

    SandboxProcess sandbox;
    TempEnvironment env;
    ErrorRecorder errors;
    tzm::Endpoints endpoints;
};

TEST_F(ServiceAccessTest, NewUserLogsInAndIsRememberedAtTheNextStart)
{
    {
        ProgramStart first(endpoints);
        first.form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first.form1.get()));
        // No tovak.ini: the credentials dialog comes up in front and nothing goes to the service.
        ASSERT_TRUE(WaitUntil([&] { return first.form2->isVisible(); }, 5s));
        EXPECT_TRUE(
            WaitUntil([&] { return QApplication::activeWindow() == first.form2.get(); }, 2s));
        EXPECT_TRUE(ServiceTargets().empty());

        QTest::keyClicks(first.form2->Edit1, kDemoUser);
        QTest::keyClicks(first.form2->Edit2, kDemoPassword);
        QTest::mouseClick(first.form2->CheckBox1, Qt::LeftButton);
        QTest::mouseClick(first.form2->Button1, Qt::LeftButton);

        EXPECT_FALSE(first.form2->isVisible());
        // Remembering goes through the keyring on a worker: the file follows shortly.
        ASSERT_TRUE(WaitUntil([&] { return Lines(ReadFile(env.IniPath())).size() == 2; }, 5s));
        const std::string ini = ReadFile(env.IniPath());
        const auto lines = Lines(ini);
        ASSERT_EQ(lines.size(), 2u) << ini;
        EXPECT_EQ(ini.back(), '\n');
        EXPECT_EQ(lines[0], tzm::Scramble("demo+user%40tovak"));
        EXPECT_EQ(lines[1].rfind("v1.", 0), 0u);
        struct stat info {
        };
        ASSERT_EQ(::stat(env.IniPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        // The settings arrive on their worker; the refresh request follows, and its worker runs
        // the listing.
        EXPECT_TRUE(WaitUntil([&] { return first.listings.load() == 1; }, 5s));
        EXPECT_TRUE(WaitUntil([&] { return first.form1->Button4->isEnabled(); }, 5s));
        EXPECT_EQ(ServiceTargets(), std::vector<std::string>{kDemoSettingsTarget});
        EXPECT_EQ(first.form1->StatusText(1), "Got user settings.");
        ExpectDemoSettingsApplied(first);
        EXPECT_TRUE(errors.Texts().empty());
    }

    sandbox.ClearLog();
    ProgramStart second(endpoints);
    second.form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second.form1.get()));
    ASSERT_TRUE(WaitUntil([&] { return second.listings.load() == 1; }, 5s));
    EXPECT_FALSE(second.form2->isVisible());
    EXPECT_EQ(second.form2->Edit1->text(), kDemoUser);
    EXPECT_EQ(second.form2->Edit2->text(), kDemoPassword);
    EXPECT_EQ(ServiceTargets(), std::vector<std::string>{kDemoSettingsTarget});
    ExpectDemoSettingsApplied(second);
    EXPECT_TRUE(errors.Texts().empty());

    // Opened from the menu, the dialog shows the login as remembered.
    second.form1->UsernameandPassword1->trigger();
    EXPECT_TRUE(second.form2->isVisible());
    EXPECT_TRUE(second.form2->CheckBox1->isChecked());
}

TEST_F(ServiceAccessTest, OldScrambledFileLogsInAndIsRewrittenProtected)
{
    tzm::test::WriteFile(env.IniPath(), tzm::Scramble("demo+user%40tovak") + "\n" +
                                            tzm::Scramble("s3cret+pass") + "\n");
    ProgramStart run(endpoints);
    run.form1->show();
    ASSERT_TRUE(WaitUntil([&] { return run.listings.load() == 1; }, 5s));
    EXPECT_FALSE(run.form2->isVisible());
    EXPECT_EQ(ServiceTargets(), std::vector<std::string>{kDemoSettingsTarget});
    ExpectDemoSettingsApplied(run);
    EXPECT_TRUE(errors.Texts().empty());

    run.form1->UsernameandPassword1->trigger();
    ASSERT_TRUE(run.form2->CheckBox1->isChecked());
    QTest::mouseClick(run.form2->Button1, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto now = Lines(ReadFile(env.IniPath()));
            return now.size() == 2 && now[1].rfind("v1.", 0) == 0;
        },
        5s));
    const auto lines = Lines(ReadFile(env.IniPath()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], tzm::Scramble("demo+user%40tovak"));
    EXPECT_EQ(lines[1].rfind("v1.", 0), 0u);
    EXPECT_TRUE(WaitUntil([&] { return run.listings.load() == 2; }, 5s));
}

TEST_F(ServiceAccessTest, WrongPasswordIsReportedAndTheRefreshStillFollows)
{
    ProgramStart run(endpoints);
    run.form1->show();
    ASSERT_TRUE(WaitUntil([&] { return run.form2->isVisible(); }, 5s));
    run.form2->Edit1->setText(kDemoUser);
    run.form2->Edit2->setText("not the password");
    QTest::mouseClick(run.form2->Button1, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return run.listings.load() == 1; }, 5s));
    // One box for the login: the listing here is a stand-in, so nothing tells whether the login
    // itself was refused, and the settings messages come together once it has run.
    EXPECT_TRUE(WaitUntil([&] { return !errors.Texts().empty(); }, 5s));
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{"Could not get user country, using default"
                                        "\n\nERROR: invalid username or password\n"}));
    EXPECT_FALSE(run.state.CommentsEnabled.load());
    // Unticked: nothing remembered.
    EXPECT_FALSE(ReadFile(env.IniPath()).size() > 0);
}

} // namespace
