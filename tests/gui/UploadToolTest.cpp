/*
 * Drives the upload tool's window by clicks and keys against a sandbox service, and checks both
 * ends: what the window shows and what the service received. The fixture builds a main window
 * whose listing and price pass are replaced, MakeTool adds the tool and connects the two,
 * StartUpload picks a file and clicks Upload, and WaitForEnd waits for the refresh request that
 * closes an upload. Faults are armed in the sandbox before the upload starts. The refresh count
 * and request flag keep their values after an upload, so a second one in the same test must clear
 * both first.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DemoAccount.h"
#include "ErrorRecorder.h"
#include "GuiTestUtil.h"
#include "OperationOverrides.h"
#include "QStringPrinter.h"
#include "SandboxProcess.h"
#include "SandboxSuite.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "platform/Endpoints.h"
#include "platform/GuiThread.h"
#include "service/AppState.h"
#include "service/FormEncoding.h"
#include "service/RequestFrame.h"
#include "text/ActivityLog.h"
#include "upload/Unit7.h"
#include "upload/UploadFile.h"

using namespace std::chrono_literals;
using tzm::test::kDemoPassword;
using tzm::test::kDemoUser;
using tzm::test::SandboxProcess;
using tzm::test::WaitUntil;

namespace
{

// The comment is the last column, which is why commas inside it do not shift the others.
constexpr const char* kHeader = "itemid,maxbid,group,offset,mirroroffset,comment";
constexpr const char* kUploadPath = "/uploadforprocessing.php";

// Four pauses stand between five attempts. Here they add up to 10 + 20 + 40 + 80 = 150 ms, so an
// upload that fails each time still ends quickly.
tzm::UploadTimings FastTimings()
{
    tzm::UploadTimings timings;
    timings.pollStep = 10ms;
    timings.retryPauses = {10ms, 20ms, 40ms, 80ms};
    return timings;
}

// One valid backup row.
std::string Row(const std::string& itemId, const std::string& comment = "",
                const char* lineEnd = "\n")
{
    // Row("7000000000001") gives "7000000000001,12.50,0,8,6," and a line feed. The comment goes in
    // as it is, without quoting.
    return itemId + ",12.50,0,8,6," + comment + lineEnd;
}

class UploadToolTest : public tzm::test::SandboxSuite<UploadToolTest>
{
protected:
    void SetUp() override
    {
        tzm::ResetGuiShutdown();
        // Faults can outlive the test that armed them: a refusal test arms ten and uses one at
        // most. Each test therefore starts from a reset sandbox.
        sandbox().Reset();
        const tzm::EndpointsLoad load = tzm::LoadEndpoints(sandbox().configFile());
        // A fatal failure in SetUp skips the test body, but TearDown still runs; its resets do
        // nothing on pointers that were not filled yet.
        ASSERT_TRUE(load.endpoints.has_value()) << load.error;
        endpoints = *load.endpoints;
        ASSERT_TRUE(files.isValid());

        state.RefreshIntervalSeconds = 3600;
        // The state holds the credentials already form-encoded. ExpectedBodySize hands them on
        // unchanged, so the body sizes agree when the tool does not encode them a second time.
        state.setCredentials({tzm::FormEncode(kDemoUser), tzm::FormEncode(kDemoPassword)});
        form1 = std::make_unique<tzm::TForm1>(state, endpoints);
        using Op = tzm::test::Op;
        // Stands in for the refresh that an upload asks for at its end. The main window's own
        // worker still takes the request up, and the count shows that it did.
        tzm::test::OverrideOperation(*form1, Op::Listing, [this] { ++refreshes; });
        tzm::test::OverrideOperation(*form1, Op::PricePass, [] {});
    }

    void TearDown() override
    {
        // The tool goes first because it was given a plain pointer to form1. Both go here, before
        // the fixture's members, since the listing override counts in refreshes, which is declared
        // later and would be destroyed earlier.
        tool.reset();
        form1.reset();
    }

    // Called by the test and not by SetUp, so that a test can change the credentials or pass its
    // own timings before the tool exists.
    tzm::TForm7& MakeTool(tzm::UploadTimings timings = FastTimings())
    {
        tool = std::make_unique<tzm::TForm7>(state, endpoints, form1.get(), timings);
        tzm::ConnectForms({form1.get(), nullptr, nullptr, nullptr, nullptr, nullptr, tool.get()});
        // The chooser takes the place of the file dialog. It reads chosen at the time of the
        // click, not now, so StartUpload can set the path later.
        tool->SetFileChooser([this] { return chosen; });
        tool->show();
        return *tool;
    }

    QString WriteFile(const QString& name, const std::string& bytes)
    {
        // Binary mode keeps CR LF as written, which the line-end tests depend on. The file is
        // closed when the function returns, before the tool opens it. EXPECT is used because
        // ASSERT cannot leave a function that returns a value.
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    void StartUpload(const QString& path)
    {
        // The path has to be set before the click, which asks the chooser. The click is handled
        // before mouseClick returns, so a test can check the busy state right after this call.
        chosen = path;
        QTest::mouseClick(tool->Button1, Qt::LeftButton);
    }

    // Every upload ends with the main window's refresh request.
    bool Ended() const { return refreshes.load() > 0 || state.RefreshRequested.load() == 1; }
    // The request flag is 1 until the main window's worker takes it, and after that the count goes
    // up. Looking at both finds the end whichever side of that step the poll falls on.
    bool WaitForEnd(std::chrono::milliseconds deadline = 20s)
    {
        return WaitUntil([this] { return Ended(); }, deadline);
    }

    // Button3 has two roles, "Close" at rest and "Cancel" during an upload, and is disabled
    // between a cancel and the end. Its text and its enabled flag are therefore both part of being
    // idle.
    bool Idle() const
    {
        return tool->Button1->isEnabled() && tool->Button3->isEnabled() &&
               tool->Button3->text() == "Close";
    }

    std::vector<SandboxProcess::LoggedRequest> UploadPosts()
    {
        std::vector<SandboxProcess::LoggedRequest> posts;
        for (auto& request : sandbox().Log()) {
            // rfind with position 0 tests for a prefix: it can match at the start only and does
            // not search the rest. The log also holds requests for other paths, which are left out
            // here.
            if (request.target.rfind(kUploadPath, 0) == 0)
                posts.push_back(request);
        }
        return posts;
    }

    std::vector<std::string> Errors() const { return errors.Texts(); }

    // The demo account's snipes on the service, by item id.
    std::map<std::string, QJsonObject> ServiceSnipes()
    {
        // Walks the sandbox's JSON state from the accounts to the demo user's snipes. An account
        // that is absent gives an empty map, and an item id listed twice would leave its last
        // entry.
        std::map<std::string, QJsonObject> snipes;
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(sandbox().State()));
        for (const QJsonValue account : document.object().value("accounts").toArray()) {
            if (account.toObject().value("username").toString() != QString::fromLatin1(kDemoUser))
                continue;
            for (const QJsonValue snipe : account.toObject().value("snipes").toArray())
                snipes[snipe.toObject().value("item").toString().toStdString()] = snipe.toObject();
        }
        return snipes;
    }

    // The body the service must have received for this text, with the boundary the POST named.
    std::size_t ExpectedBodySize(const SandboxProcess::LoggedRequest& post, const std::string& text)
    {
        // The boundary is chosen for the POST, so the expected size can be worked out only
        // afterwards: the boundary is read back from the content type and the same body is built
        // again. Sizes are compared, not bytes.
        const std::string prefix = "multipart/form-data; boundary=";
        EXPECT_EQ(post.contentType.rfind(prefix, 0), 0u) << post.contentType;
        const std::string boundary = post.contentType.substr(prefix.size());
        EXPECT_FALSE(boundary.empty());
        return tzm::BuildUploadBody(text, state.credentials(), boundary).body.size();
    }

    tzm::Endpoints endpoints;
    QTemporaryDir files;
    tzm::AppState state;
    std::unique_ptr<tzm::TForm1> form1;
    std::unique_ptr<tzm::TForm7> tool;
    QString chosen;
    // Atomic because the refresh worker raises it while the test's thread polls it.
    std::atomic<int> refreshes{0};
    tzm::test::ErrorRecorder errors;
};

TEST_F(UploadToolTest, WindowAndOpenDialogAsTheUserMeetsThem)
{
    MakeTool();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.get()));
    EXPECT_EQ(tool->windowTitle(), "Tovak Zeradad Manager - Upload Tool");
    EXPECT_EQ(tool->Button1->text(), "Upload");
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(tool->Button2->isHidden());
    EXPECT_EQ(tool->Label1->text(), "");
    EXPECT_EQ(tool->ProgressBar1->value(), 0);
    EXPECT_EQ(tool->StatusText(1), "");
    // The worker runs from the start, before there is anything to upload; a click hands it work
    // instead of starting it.
    EXPECT_TRUE(tool->IdThreadComponent1.Active());

    const QFileDialog* dialog = tool->OpenDialog1;
    EXPECT_EQ(dialog->windowTitle(), "Open Tovak Backup CSV File");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.csv"});
    EXPECT_EQ(dialog->defaultSuffix(), "csv");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // "fileNameEdit" is the object name in Qt's own widget dialog. A native platform dialog would
    // have no such child to find.
    const auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nameEdit, nullptr);
    EXPECT_EQ(nameEdit->text(), "*.csv");
}

// The file name's completion list is a window of its own: it goes with its dialog instead of
// staying on screen to take the next click.
TEST_F(UploadToolTest, CompletionListClosesWithItsDialog)
{
    MakeTool();
    WriteFile("backup-one.csv", "");
    WriteFile("backup-two.csv", "");
    QFileDialog* dialog = tool->OpenDialog1;
    dialog->setDirectory(files.path());
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nameEdit, nullptr);
    QCompleter* completer = nameEdit->completer();
    ASSERT_NE(completer, nullptr);
    // Typed as the user does; the list also comes up at once when asked, once the folder is read
    // (the dialog reads it in the background, and a window without focus gets no keys).
    const auto showCompletions = [&] {
        QApplication::setActiveWindow(dialog);
        nameEdit->setFocus();
        nameEdit->clear();
        QTest::keyClicks(nameEdit, "back");
        // The condition has a side effect on purpose: while the list is hidden, each poll asks for
        // it again, because the first request may come before the folder's names are there.
        return WaitUntil(
            [&] {
                if (!completer->popup()->isVisible()) {
                    completer->setCompletionPrefix(QStringLiteral("back"));
                    completer->complete();
                }
                return completer->popup()->isVisible();
            },
            5s);
    };
    ASSERT_TRUE(showCompletions());
    // The first round starts with the list already open. It rejects the dialog, opens it again and
    // focuses the name, which must not bring the old list back. The dialog is then open for the
    // second round, which calls the list up again and accepts.
    for (bool accepted : {false, true}) {
        if (accepted) {
            ASSERT_TRUE(showCompletions());
            // QFileDialog declares done() protected, while QDialog has it public. The cast gives
            // access, and the virtual call still reaches QFileDialog's version. It also passes by
            // the file name check that accept() would make.
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        } else {
            dialog->reject();
            dialog->open();
            nameEdit->setFocus();
        }
        EXPECT_FALSE(completer->popup()->isVisible()) << "accepted: " << accepted;
    }
}

TEST_F(UploadToolTest, ChoosingNoFileChangesNothing)
{
    MakeTool();
    // An empty path is what the tool gets when the user picks nothing.
    StartUpload(QString());
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(tool->UploadRequested.load());
}

TEST_F(UploadToolTest, WithoutALoginNothingIsChosenOrSent)
{
    state.setCredentials({});
    MakeTool();
    bool asked = false;
    // Replaces the chooser that MakeTool set. It would return a valid file, so the missing login
    // is the one thing left to stop the upload.
    tool->SetFileChooser([&] {
        asked = true;
        return WriteFile("backup.csv", std::string(kHeader) + "\n" + Row("7000000000001"));
    });
    QTest::mouseClick(tool->Button1, Qt::LeftButton);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(tool->UploadRequested.load());
    EXPECT_TRUE(Idle());
    EXPECT_EQ(tool->StatusText(1), "Log in first (Settings > Username and Password).");
    // Lets work that the click may have queued run before the log is read; otherwise a late
    // request could go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(UploadPosts().empty());
}

TEST_F(UploadToolTest, FortyLinesReachTheServiceInOneFilePart)
{
    MakeTool();
    // CR LF line ends in the file; a Latin-1 comment with commas in it.
    std::string bytes = std::string(kHeader) + "\r\n";
    // The same content as bytes but with LF ends: the form in which the text should reach the
    // service.
    std::string text = std::string(kHeader) + "\n";
    std::map<std::string, std::string> comments;
    for (int i = 1; i <= 39; ++i) {
        // Adding 1000 keeps the number at four digits, so the ids run from 710000001001 to
        // 710000001039 at equal length.
        const std::string id = "71000000" + std::to_string(1000 + i);
        // The literal is split because a hex escape takes in all hex digits that follow: "\xfcck"
        // would read the c as part of the number. In "f\xfcr" the r ends it by itself.
        const std::string comment = i == 7 ? "f\xfcr Anna, rot, 2 St\xfc"
                                             "ck"
                                           : "row " + std::to_string(i);
        comments[id] = comment;
        bytes += Row(id, comment, "\r\n");
        text += Row(id, comment);
    }
    // Connected before the click so that no step is missed. The bar already stands at 0, and
    // valueChanged is sent on a change only, so the first value seen is 1.
    QSignalSpy progress(tool->ProgressBar1, &QProgressBar::valueChanged);
    StartUpload(WriteFile("backup.csv", bytes));
    EXPECT_FALSE(tool->Button1->isEnabled());
    EXPECT_EQ(tool->Button3->text(), "Cancel");
    ASSERT_TRUE(WaitForEnd());

    std::vector<int> shown;
    for (const QList<QVariant>& signal : progress)
        shown.push_back(signal.at(0).toInt());
    std::vector<int> expected;
    // One step for each line: the header and 39 rows make 40, with none skipped or repeated.
    for (int k = 1; k <= 40; ++k)
        expected.push_back(k);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(tool->ProgressBar1->maximum(), 40);
    EXPECT_EQ(tool->Label1->text(), "40 of 40");
    // The service's counts, as its answer carries them.
    EXPECT_EQ(tool->StatusText(1), "Uploading snipes... 39 imported, 0 skipped");
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(Errors().empty());

    const auto posts = UploadPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].target, kUploadPath);
    EXPECT_EQ(posts[0].userAgent, "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(posts[0].accept, "text/html, */*");
    EXPECT_EQ(posts[0].referer, endpoints.uploadReferer);
    EXPECT_FALSE(endpoints.uploadReferer.empty());
    // LF line ends, and the credentials in their encoded form.
    EXPECT_EQ(static_cast<std::size_t>(posts[0].bodySize), ExpectedBodySize(posts[0], text));

    const auto snipes = ServiceSnipes();
    for (const auto& [id, comment] : comments) {
        const auto found = snipes.find(id);
        ASSERT_NE(found, snipes.end()) << id;
        EXPECT_EQ(found->second.value("maxBid").toString(), "12.50");
        EXPECT_EQ(found->second.value("offsetMain").toInt(), 8);
        // The bytes are Latin-1, so 0xfc has to come back from the service as the letter ü and not
        // as a broken UTF-8 sequence.
        EXPECT_EQ(found->second.value("comment").toString(), QString::fromLatin1(comment.c_str()));
    }
    // The main window's refresh worker takes the request up.
    EXPECT_TRUE(WaitUntil([this] { return refreshes.load() == 1; }));
}

TEST_F(UploadToolTest, EmptyFileSendsAnEmptyFilePart)
{
    MakeTool();
    // An empty file is not refused: the POST goes out as usual and the status shows the service's
    // zero counts. With no lines there is no "n of n" text.
    StartUpload(WriteFile("empty.csv", ""));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(tool->Label1->text(), "");
    EXPECT_EQ(tool->ProgressBar1->value(), 0);
    EXPECT_EQ(tool->StatusText(1), "Uploading snipes... 0 imported, 0 skipped");
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(Errors().empty());
    const auto posts = UploadPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(static_cast<std::size_t>(posts[0].bodySize), ExpectedBodySize(posts[0], ""));
}

TEST_F(UploadToolTest, LongLineCountsAsSeveralPiecesButArrivesWhole)
{
    MakeTool();
    const std::string longComment = std::string(3000, 'a') + std::string(3000, 'b');
    const std::string text =
        std::string(kHeader) + "\n" + Row("7200000000001", longComment) + Row("7200000000002");
    // The row is 13 bytes of id, 13 of columns, 6000 of comment and a line feed, 6027 in all. If
    // it fitted into one piece, the count would be 3 and the test would show nothing about
    // splitting.
    ASSERT_GT(Row("7200000000001", longComment).size(), tzm::kUploadPieceSize);
    StartUpload(WriteFile("long.csv", text));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(tool->Label1->text(), "4 of 4"); // header, the long line as two pieces, the last row
    EXPECT_EQ(tool->StatusText(1), "Uploading snipes... 2 imported, 0 skipped");
    EXPECT_TRUE(Errors().empty());

    const auto posts = UploadPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(static_cast<std::size_t>(posts[0].bodySize), ExpectedBodySize(posts[0], text));
    // Split in two, the second half would have been a malformed row and nothing imported.
    const auto snipes = ServiceSnipes();
    ASSERT_EQ(snipes.count("7200000000001"), 1u);
    ASSERT_EQ(snipes.count("7200000000002"), 1u);
    EXPECT_TRUE(
        snipes.at("7200000000001").value("comment").toString().startsWith(QString(1000, 'a')));
}

class CancelBeforeStart : public UploadToolTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(CancelBeforeStart, EndsTheUploadAndStillRefreshes)
{
    MakeTool();
    // Whatever the worker has reached when the cancel comes, no answer arrives before it.
    sandbox().Fault("upload", "delay", 1, 3000);
    StartUpload(WriteFile("backup.csv", GetParam()));
    QTest::mouseClick(tool->Button3, Qt::LeftButton);
    EXPECT_FALSE(tool->Button3->isEnabled());
    EXPECT_EQ(tool->StatusText(1), "Canceling upload, please wait...");
    EXPECT_TRUE(tool->isVisible());

    // The limit is below the 3000 ms by which the answer is delayed, so an end within it comes
    // from the cancel and not from the answer.
    ASSERT_TRUE(WaitForEnd(2500ms));
    EXPECT_TRUE(Idle());
    EXPECT_EQ(tool->ProgressBar1->value(), 0);
    EXPECT_EQ(tool->Label1->text(), "");
    // It never stays at the cancel text once the worker has ended.
    EXPECT_EQ(tool->StatusText(1), "Upload canceled.");
    // The cancel may come before or after the worker has sent its POST, so none and one are both
    // right.
    EXPECT_LE(UploadPosts().size(), 1u);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(WaitUntil([this] { return refreshes.load() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Files, CancelBeforeStart,
                         ::testing::Values("itemid,maxbid,group,offset,mirroroffset,comment\n"
                                           "7300000000001,5.00,0,6,,\n",
                                           ""),
                         [](const auto& info) {
                             return std::string(*info.param ? "rows" : "empty");
                         });

TEST_F(UploadToolTest, CancelWhileSendingStopsTheRepeatsAtOnce)
{
    tzm::UploadTimings timings = FastTimings();
    // With a minute between attempts, an end within the ten seconds allowed below means that the
    // cancel broke into the pause or the transfer.
    timings.retryPauses = {60s, 60s, 60s, 60s};
    MakeTool(timings);
    sandbox().Fault("upload", "status500", 10);
    StartUpload(WriteFile("backup.csv", std::string(kHeader) + "\n" + Row("7400000000001")));
    // Waits for the first POST, so that the cancel meets an upload that is really being sent and
    // not one still waiting to start.
    ASSERT_TRUE(WaitUntil([this] { return !UploadPosts().empty(); }));
    QTest::mouseClick(tool->Button3, Qt::LeftButton);
    EXPECT_EQ(tool->StatusText(1), "Canceling upload, please wait...");

    ASSERT_TRUE(WaitForEnd(10s)); // far less than the pause before a repeat
    EXPECT_TRUE(Idle());
    // Not "done": the service never accepted it.
    EXPECT_EQ(tool->StatusText(1), "Upload canceled.");
    EXPECT_EQ(UploadPosts().size(), 1u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UploadToolTest, ServerFailuresAreRepeatedUntilAccepted)
{
    MakeTool();
    sandbox().Fault("upload", "status500", 2);
    StartUpload(WriteFile("backup.csv", std::string(kHeader) + "\n" + Row("7500000000001")));
    ASSERT_TRUE(WaitForEnd());
    // Two failures and the accepted third attempt. The label still says "2 of 2", header and one
    // row: repeats do not count lines again.
    EXPECT_EQ(UploadPosts().size(), 3u);
    EXPECT_EQ(tool->StatusText(1), "Uploading snipes... 1 imported, 0 skipped");
    EXPECT_EQ(tool->Label1->text(), "2 of 2");
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Idle());
}

TEST_F(UploadToolTest, GivesUpAfterGrowingPausesAndReportsTheFailure)
{
    tzm::UploadTimings timings = FastTimings();
    timings.retryPauses = {50ms, 100ms, 200ms, 400ms};
    MakeTool(timings);
    sandbox().Fault("upload", "status500", 100);
    const auto started = std::chrono::steady_clock::now();
    StartUpload(WriteFile("backup.csv", std::string(kHeader) + "\n" + Row("7600000000001")));
    ASSERT_TRUE(WaitForEnd());
    // The pauses add up to 50 + 100 + 200 + 400 = 750 ms; less would mean that one was cut short
    // or left out.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 750ms);

    // The first attempt and four repeats, one after each pause. The 100 armed faults are more than
    // enough for them.
    EXPECT_EQ(UploadPosts().size(), 5u);
    const auto reported = Errors();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].rfind("Could not upload snipes: ", 0), 0u) << reported[0];
    EXPECT_TRUE(Idle());
    // No full bar for a file that never arrived.
    EXPECT_EQ(tool->ProgressBar1->value(), 0);
    EXPECT_EQ(tool->Label1->text(), "Not uploaded");
}

// An answer is final: a refusal ends the upload at once with the service's reason, where a
// repeat would wait a minute.
struct RefusalCase {
    const char* name;
    const char* fault; // or nothing: the file itself is refused
    std::string row;
    std::string reported;
};

// Runs for each answer that counts as a refusal, with the row that goes below the header and the
// full error text expected.
class Refusal : public UploadToolTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Refusal, EndsTheUploadAtOnceWithItsReason)
{
    const RefusalCase& c = GetParam();
    tzm::UploadTimings timings = FastTimings();
    timings.retryPauses = {60s, 60s, 60s, 60s};
    MakeTool(timings);
    if (*c.fault)
        sandbox().Fault("upload", c.fault, 10);
    const auto started = std::chrono::steady_clock::now();
    StartUpload(WriteFile("backup.csv", std::string(kHeader) + "\n" + c.row));
    ASSERT_TRUE(WaitForEnd(15s));
    // A single repeat would need a pause of 60 s first, so an end within 10 s shows that there was
    // none.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(UploadPosts().size(), 1u);
    EXPECT_EQ(Errors(), std::vector<std::string>{c.reported});
    EXPECT_EQ(tool->StatusText(1), "Uploading snipes... refused");
    EXPECT_EQ(tool->ProgressBar1->value(), 0);
    EXPECT_EQ(tool->Label1->text(), "Refused by Tovak: nothing uploaded");
    EXPECT_TRUE(Idle());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Refusal,
    ::testing::Values(RefusalCase{"invalid_bid", "", "7610000000001,abc,0,6,,\n",
                                  "Could not upload snipes, API returned: ERROR: line 2: invalid "
                                  "maximum bid\n"},
                      RefusalCase{"no_marker", "nomarker", Row("7610000000002"),
                                  "Could not upload snipes, API returned:  1 imported, 0 "
                                  "skipped\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class FailedPost : public UploadToolTest,
                   public ::testing::WithParamInterface<std::pair<const char*, std::size_t>>
{
};

TEST_P(FailedPost, IsReportedOnceAndTheWindowReturnsToIdle)
{
    // Here posts is the number of requests expected for the fault, not a list of them. Ten armed
    // faults outlast the five attempts, so no attempt gets a normal answer.
    const auto& [fault, posts] = GetParam();
    MakeTool();
    sandbox().Fault("upload", fault, 10);
    StartUpload(WriteFile("backup.csv", std::string(kHeader) + "\n" + Row("7700000000001")));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(Idle());
    // A broken connection and a failing server are tried five times; a redirect is final.
    EXPECT_EQ(UploadPosts().size(), posts);
    const auto reported = Errors();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].rfind("Could not upload snipes: ", 0), 0u) << reported[0];
    // The credentials travel in the same POST that failed, so the error text is checked for the
    // password.
    EXPECT_EQ(reported[0].find(kDemoPassword), std::string::npos);
    EXPECT_EQ(tool->StatusText(1).toStdString().rfind("Uploading snipes to Tovak failed: ", 0), 0u)
        << tool->StatusText(1).toStdString();
    EXPECT_EQ(tool->Label1->text(), "Not uploaded");
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedPost,
                         ::testing::Values(std::make_pair("status500", std::size_t{5}),
                                           std::make_pair("status302", std::size_t{1}),
                                           std::make_pair("reset", std::size_t{5})),
                         [](const auto& info) { return std::string(info.param.first); });

struct FileCase {
    // Names the case in the test's title and in PrintTo. The field bytes is used for kind Bytes
    // alone, and errorStart is empty for files that are sent.
    const char* name;
    enum { Bytes, Missing, Directory } kind;
    std::string bytes;
    bool sent;
    std::string errorStart;
};

// GoogleTest finds this by the parameter's type when it prints a case. Without it, the raw bytes
// of the object would be printed.
void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

// A valid backup whose text (after CR LF -> LF) is exactly `textSize` bytes.
std::string BackupOfTextSize(std::size_t textSize, const char* lineEnd)
{
    const std::string head = std::string(kHeader) + lineEnd;
    const std::string start = "7800000000001,5.00,0,6,,";
    // The header has 47 characters and the row's start 24; with a line feed each that makes 73.
    // For a text of 63999 the comment gets 63926 characters. The CRs are left out of the sum, so
    // with CR LF the file has 64001 bytes. A textSize below 73 would wrap the unsigned
    // subtraction.
    const std::size_t textOfLines = std::string(kHeader).size() + 1 + start.size() + 1;
    return head + start + std::string(textSize - textOfLines, 'c') + lineEnd;
}

class BackupFiles : public UploadToolTest, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(BackupFiles, AreSentOnlyWhenReadableAndWithinTheBuffer)
{
    const FileCase& c = GetParam();
    MakeTool();
    QString path;
    if (c.kind == FileCase::Bytes)
        path = WriteFile("backup.csv", c.bytes);
    else if (c.kind == FileCase::Missing)
        path = files.filePath("missing.csv");
    else
        path = files.path();
    StartUpload(path);
    // A file that cannot be read or does not fit still ends with the refresh request, so the same
    // wait serves all cases.
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(Idle());
    if (c.sent) {
        EXPECT_EQ(UploadPosts().size(), 1u);
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(tool->StatusText(1), "Uploading snipes... 1 imported, 0 skipped");
        return;
    }
    EXPECT_TRUE(UploadPosts().empty());
    const auto reported = Errors();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].rfind(c.errorStart, 0), 0u) << reported[0];
    // The message has to name the file that was chosen, not just the reason.
    EXPECT_NE(reported[0].find(path.toStdString()), std::string::npos) << reported[0];
    EXPECT_EQ(tool->Label1->text(), "");
    EXPECT_EQ(tool->ProgressBar1->value(), 0);
}

// The first two cases sit on both sides of the limit: 63999 bytes of text are sent, 64000 are not.
// "huge" lies far beyond it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupFiles,
    ::testing::Values(
        FileCase{"largest", FileCase::Bytes, BackupOfTextSize(63999, "\n"), true, ""},
        FileCase{"one_byte_too_many", FileCase::Bytes, BackupOfTextSize(64000, "\n"), false,
                 "The backup file "},
        // Text mode takes the CRs out: 64001 bytes in the file, 63999 in the buffer.
        FileCase{"crlf_fits", FileCase::Bytes, BackupOfTextSize(63999, "\r\n"), true, ""},
        FileCase{"huge", FileCase::Bytes, std::string(300000, '\n'), false, "The backup file "},
        FileCase{"missing", FileCase::Missing, "", false, "Could not open the backup file "},
        FileCase{"directory", FileCase::Directory, "", false, "Could not open the backup file "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadToolTest, ShownAgainAfterCloseTheToolIsIdleAndEmpty)
{
    MakeTool();
    StartUpload(WriteFile("backup.csv", std::string(kHeader) + "\n" + Row("7900000000001")));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(tool->Label1->text(), "2 of 2");
    // At rest this button is "Close": it hides the tool, which lives on, and showing it again must
    // clear the last result.
    QTest::mouseClick(tool->Button3, Qt::LeftButton);
    EXPECT_FALSE(tool->isVisible());
    tool->show();
    EXPECT_TRUE(Idle());
    EXPECT_EQ(tool->Label1->text(), "");
    EXPECT_EQ(tool->ProgressBar1->value(), 0);
    EXPECT_EQ(tool->StatusText(1), "");

    // A second upload builds its body afresh.
    refreshes = 0;
    // Left over from the first upload, either the count or the flag would make WaitForEnd return
    // at once.
    state.RefreshRequested = 0;
    StartUpload(WriteFile("second.csv", std::string(kHeader) + "\n" + Row("7900000000002") +
                                            Row("7900000000003")));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(tool->Label1->text(), "3 of 3");
    // The log still holds the first POST, hence two. The label above counts the second file alone:
    // header and two rows.
    EXPECT_EQ(UploadPosts().size(), 2u);
    EXPECT_EQ(ServiceSnipes().count("7900000000003"), 1u);
}

// What the tool says from the choice of the file to the end, as the activity log kept it.
std::vector<std::string> ToolTextsSince(std::uint64_t sequence)
{
    std::vector<std::string> texts;
    // The activity log is shared by the whole session, so the caller notes the last sequence
    // number before the upload, and entries from other sources are skipped.
    for (const tzm::ActivityEntry& entry : tzm::SessionLog().EntriesAfter(sequence)) {
        if (entry.source == "Upload tool")
            texts.push_back(entry.text);
    }
    return texts;
}

TEST_F(UploadToolTest, StartsAtOnceThenSaysWhichAttemptFollowsAndWhen)
{
    // The idle worker's own pace as in the program: the chosen file still goes out at once.
    tzm::UploadTimings timings;
    // The pauses differ so that the texts can be told apart. Three faults are armed, so the fourth
    // attempt is accepted and the last pause is not used.
    timings.retryPauses = {10ms, 1500ms, 10ms, 10ms};
    MakeTool(timings);
    sandbox().Fault("upload", "status500", 3);
    const std::uint64_t mark = tzm::SessionLog().LastSequence();
    StartUpload(WriteFile("backup.csv", std::string(kHeader) + "\n" + Row("7910000000001")));
    EXPECT_EQ(tool->StatusText(1), "Waiting to start the upload...");
    ASSERT_TRUE(WaitUntil([this] { return !UploadPosts().empty(); }, 1500ms));
    ASSERT_TRUE(WaitForEnd());
    // Pauses are shown in whole seconds, rounded up: 10 ms reads as 1 s and 1500 ms as 2 s. The
    // number in brackets is the attempt to come, out of five. "Connecting" appears once, not
    // before each repeat.
    EXPECT_EQ(
        ToolTextsSince(mark),
        (std::vector<std::string>{
            "Waiting to start the upload...", "Connecting to Tovak...",
            "Uploading snipes to Tovak...", "Upload failed, trying again in 1 s (attempt 2 of 5)",
            "Uploading snipes to Tovak...", "Upload failed, trying again in 2 s (attempt 3 of 5)",
            "Uploading snipes to Tovak...", "Upload failed, trying again in 1 s (attempt 4 of 5)",
            "Uploading snipes to Tovak...", "Uploading snipes... 1 imported, 0 skipped"}));
    EXPECT_EQ(UploadPosts().size(), 4u);
    EXPECT_TRUE(Idle());
}

// Esc and the title bar's close during an upload cancel it; the tool stays to show the end.
class CloseDuringUpload : public UploadToolTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(CloseDuringUpload, CancelsItInsteadOfHidingIt)
{
    const bool escape = GetParam();
    MakeTool();
    // Holds the answer back long enough for the key or the close to arrive while the upload is
    // still under way.
    sandbox().Fault("upload", "delay", 1, 3000);
    StartUpload(WriteFile("backup.csv", std::string(kHeader) + "\n" + Row("7920000000001")));
    ASSERT_TRUE(tool->UploadInProgress());
    if (escape)
        QTest::keyClick(tool.get(), Qt::Key_Escape);
    else
        tool->close();
    EXPECT_TRUE(tool->isVisible());
    EXPECT_EQ(tool->StatusText(1), "Canceling upload, please wait...");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(tool->isVisible());
    EXPECT_TRUE(Idle());
    EXPECT_EQ(tool->StatusText(1), "Upload canceled.");
    EXPECT_LE(UploadPosts().size(), 1u);

    // Idle, the same key closes it.
    if (escape)
        QTest::keyClick(tool.get(), Qt::Key_Escape);
    else
        tool->close();
    EXPECT_FALSE(tool->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringUpload, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Escape" : "TitleBar"; });

TEST_F(UploadToolTest, ShownAgainDuringAnUploadTheToolShowsItsTrueState)
{
    MakeTool();
    sandbox().Fault("upload", "delay", 1, 1000);
    StartUpload(WriteFile("backup.csv", std::string(kHeader) + "\n" + Row("7930000000001")));
    // The worker's texts reach the window queued: the POST may be in before them.
    ASSERT_TRUE(WaitUntil([this] {
        return !UploadPosts().empty() && tool->Label1->text() == QStringLiteral("2 of 2") &&
               tool->StatusText(1) == QStringLiteral("Uploading snipes to Tovak...");
    }));
    // Showing an idle tool clears its texts and bar. During an upload the same step must leave
    // them, and the answer delayed by a second keeps the upload going while this is checked.
    tool->hide();
    tool->show();
    EXPECT_TRUE(tool->UploadInProgress());
    EXPECT_FALSE(tool->Button1->isEnabled());
    EXPECT_EQ(tool->Button3->text(), "Cancel");
    EXPECT_EQ(tool->StatusText(1), "Uploading snipes to Tovak...");
    EXPECT_EQ(tool->Label1->text(), "2 of 2");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(tool->StatusText(1), "Uploading snipes... 1 imported, 0 skipped");
}

TEST_F(UploadToolTest, CancelOnItsFirstClickEndsAStalledPostAtOnce)
{
    MakeTool();
    // A stalled request gets no answer until the sandbox is reset, so the upload cannot end by
    // itself in the meantime.
    sandbox().Fault("upload", "stall", 1);
    StartUpload(WriteFile("backup.csv", std::string(kHeader) + "\n" + Row("7940000000001")));
    ASSERT_TRUE(WaitUntil([this] { return !UploadPosts().empty(); }));
    const auto clicked = std::chrono::steady_clock::now();
    QTest::mouseClick(tool->Button3, Qt::LeftButton);
    ASSERT_TRUE(WaitForEnd(5s));
    // Far below the transfer's own bound.
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, 3s);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(tool->StatusText(1), "Upload canceled.");
    EXPECT_TRUE(Errors().empty());
    sandbox().Reset(); // lets the stalled request go

    // The next upload goes through on a fresh client.
    refreshes = 0;
    // Clears what the canceled upload left, since it too ended with a refresh request; the wait
    // below would otherwise be over at once.
    state.RefreshRequested = 0;
    StartUpload(WriteFile("again.csv", std::string(kHeader) + "\n" + Row("7940000000002")));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(tool->StatusText(1), "Uploading snipes... 1 imported, 0 skipped");
    EXPECT_EQ(ServiceSnipes().count("7940000000002"), 1u);
}

TEST_F(UploadToolTest, DestroyingTheToolEndsAStalledUploadWithinTheBound)
{
    MakeTool();
    sandbox().Fault("upload", "stall", 1);
    StartUpload(WriteFile("backup.csv", std::string(kHeader) + "\n" + Row("7900000000009")));
    ASSERT_TRUE(WaitUntil([this] { return !UploadPosts().empty(); }));
    const auto started = std::chrono::steady_clock::now();
    // Destroys the tool while its worker is still in the POST, so the destructor has to stop the
    // transfer and end the thread. The pointer is null afterwards, and the reset in TearDown does
    // nothing.
    tool.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, tzm::ThreadComponent::kShutdownBound);
    sandbox().Reset(); // lets the stalled request go
}

} // namespace
