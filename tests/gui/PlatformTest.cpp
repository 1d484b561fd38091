/*
 * Tests the platform layer: stoppable worker threads, work handed to the GUI thread, message and
 * question boxes, the endpoints file and the desktop opener. The test body runs on the GUI thread,
 * so where a worker waits for that thread, the body lets events run before it joins the worker.
 * Recorders, the question answerer, the shutdown state and PATH outlive a single test, so the
 * cases that change them put them back at the end.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "FakeOpener.h"
#include "GuiTestUtil.h"
#include "platform/Endpoints.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/ThreadComponent.h"

using namespace std::chrono_literals;
using tzm::test::WaitUntil;

namespace
{

// The worker asks for a 10 s sleep, so finishing in under 1 s shows that Deactivate cut it short.
// Sleep must then return false, which ends the loop before its body runs and leaves loops at 0.
TEST(ThreadComponentTest, DeactivateWakesASleepingWorkerAtOnce)
{
    tzm::ThreadComponent worker("test");
    std::atomic<int> loops{0};
    worker.SetOnRun([&](tzm::ThreadComponent& w) {
        while (w.Sleep(10s))
            ++loops;
    });
    worker.Start();
    EXPECT_TRUE(worker.Active());
    QElapsedTimer timer;
    timer.start();
    worker.Deactivate();
    EXPECT_TRUE(worker.Join(2s));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(loops.load(), 0);
    EXPECT_FALSE(worker.Running());
}

// The handler watches only release and not the worker's own state. The first Join therefore has to
// time out and return false, and the second can succeed only once release is set.
TEST(ThreadComponentTest, BusyHandlerFinishesBeforeJoinReturns)
{
    tzm::ThreadComponent worker("busy");
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    worker.SetOnRun([&](tzm::ThreadComponent&) {
        while (!release.load())
            std::this_thread::yield();
        finished = true;
    });
    worker.Start();
    worker.Deactivate();
    EXPECT_FALSE(worker.Join(50ms)); // still busy: deactivation does not interrupt an action
    release = true;
    EXPECT_TRUE(worker.Join(2s));
    EXPECT_TRUE(finished.load());
}

TEST(GuiThreadTest, RunOnGuiRunsOnTheGuiThreadAndWaits)
{
    QLabel context;
    std::atomic<bool> ranOnGui{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> result{false};
    std::thread worker([&] {
        result = tzm::RunOnGui(&context, [&] { ranOnGui = tzm::IsGuiThread(); });
        returned = true;
    });
    // Wait first and join second: the worker is blocked until this thread handles events, and
    // join() handles none, so the reverse order would deadlock.
    ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(result.load());
    EXPECT_TRUE(ranOnGui.load());
}

TEST(GuiThreadTest, PostedWorkKeepsOrderAndIsDroppedForADestroyedContext)
{
    // Held by pointer so that the context can be destroyed halfway through the test, with work for
    // it still pending.
    auto context = std::make_unique<QLabel>();
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            tzm::PostToGui(context.get(), [&order, i] { order.push_back(i); });
    });
    // Joining before any events are handled works here because posting does not wait, unlike
    // RunOnGui. The vector needs no lock, since the callbacks append to it on the same thread that
    // reads it.
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);

    std::atomic<bool> ran{false};
    // Nothing handles events between the post and the reset, so the callback is still queued when
    // its context dies. The processEvents call then gives it the chance to run that it must not
    // take.
    tzm::PostToGui(context.get(), [&] { ran = true; });
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran.load());
}

TEST(GuiThreadTest, ShutdownReleasesAWorkerWaitingForTheGuiThread)
{
    QLabel context;
    std::atomic<bool> returned{false};
    std::atomic<bool> ran{false};
    // Starts as true, so that the false expected below can only have come from RunOnGui.
    std::atomic<bool> result{true};
    std::thread worker([&] {
        result = tzm::RunOnGui(&context, [&] { ran = true; });
        returned = true;
    });
    // The GUI thread does not process events here, as while it joins workers at shutdown.
    tzm::BeginGuiShutdown();
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(result.load());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran.load()); // abandoned work never runs later
    // Without this, later tests that need the GUI thread would still find it shutting down.
    tzm::ResetGuiShutdown();
}

TEST(SeamsTest, RecordersReceiveMessagesAndAddresses)
{
    std::vector<std::string> errors;
    tzm::SetErrorRecorder([&](const std::string& text) {
        EXPECT_TRUE(tzm::IsGuiThread());
        errors.push_back(text);
    });
    // The byte E9 on its own is not valid UTF-8, so the comparison below also shows that the text
    // reaches the recorder byte for byte.
    std::thread worker([] { tzm::ShowError("from a worker \xE9"); });
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    worker.join();
    EXPECT_EQ(errors.front(), "from a worker \xE9");
    tzm::SetErrorRecorder({});

    std::vector<std::string> opened;
    tzm::SetShellRecorder([&](const std::string& address) { opened.push_back(address); });
    tzm::OpenUrl("http://localhost/ws/eBayISAPI.dll?ViewItem&item=1");
    EXPECT_EQ(opened,
              std::vector<std::string>({"http://localhost/ws/eBayISAPI.dll?ViewItem&item=1"}));
    tzm::SetShellRecorder({});
}

// The box that asks before an action: named buttons, Cancel the default, Escape cancels.
TEST(SeamsTest, QuestionBoxDefaultsToCancel)
{
    struct Seen {
        QString title, text, defaultButton, escapeButton;
        QStringList buttons;
        Qt::TextFormat format = Qt::AutoText;
    };
    auto ask = [](bool pressAction, Seen& seen) {
        // AskQuestion blocks until the box is answered, so the inspection is queued beforehand and
        // runs inside the box's own event loop, once the box is the active modal widget.
        QTimer::singleShot(0, [&seen, pressAction] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.format = box->textFormat();
            // Button texts may carry a mnemonic ampersand, so "&Delete" is compared as "Delete".
            for (QAbstractButton* b : box->buttons())
                seen.buttons << b->text().remove('&');
            // Sorted because the order of the buttons depends on the platform's layout.
            seen.buttons.sort();
            seen.defaultButton = box->defaultButton()->text().remove('&');
            seen.escapeButton = box->escapeButton()->text().remove('&');
            if (pressAction) {
                for (QAbstractButton* b : box->buttons())
                    if (b->text().remove('&') == "Delete")
                        b->click();
            } else {
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        return tzm::AskQuestion({"Delete snipe", "Delete <b>1</b> \xE9?", "Delete"});
    };
    Seen seen;
    EXPECT_FALSE(ask(false, seen));
    EXPECT_EQ(seen.title, "Delete snipe");
    // The box must read the byte E9 as Latin-1, and with the plain text format it shows the <b>
    // tags literally instead of applying them.
    EXPECT_EQ(seen.text, QString::fromLatin1("Delete <b>1</b> \xE9?"));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.buttons, QStringList({"Cancel", "Delete"}));
    EXPECT_EQ(seen.defaultButton, "Cancel");
    EXPECT_EQ(seen.escapeButton, "Cancel");
    Seen pressed;
    EXPECT_TRUE(ask(true, pressed));

    // Tests answer in place of the box, on the GUI thread, also when a worker asks.
    std::vector<std::string> asked;
    // With an answerer set, its return value becomes the result of AskQuestion, so the worker
    // below gets true without anyone pressing a button.
    tzm::SetQuestionAnswerer([&](const tzm::Question& q) {
        EXPECT_TRUE(tzm::IsGuiThread());
        asked.push_back(q.actionButton);
        return true;
    });
    std::atomic<bool> answer{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = tzm::AskQuestion({"t", "x", "Purge"});
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(answer.load());
    EXPECT_EQ(asked, std::vector<std::string>{"Purge"});
    tzm::SetQuestionAnswerer({});
}

// Gives each test a fresh temporary directory that is removed with the fixture. Write reuses one
// file name, so a second call replaces the earlier text.
class EndpointsTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& text)
    {
        const std::string path = dir.filePath("endpoints.ini").toStdString();
        // The temporary stream closes at the end of this statement, so the text is on file before
        // a test loads it.
        std::ofstream(path) << text;
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(EndpointsTest, FileOverridesDefaults)
{
    const std::string ca = dir.filePath("ca.pem").toStdString();
    // The file has to exist, as a ca_file path that does not is reported as an error. Its content
    // is no certificate, so loading must accept it without parsing it.
    std::ofstream(ca) << "x";
    const auto load =
        tzm::LoadEndpoints(Write("[service]\nhost=localhost\nport=4433\nca_file=" + ca +
                                 "\n[auction]\ngerman_host=127.0.0.1\nport=8080\nca_file=" + ca +
                                 "\n"
                                 "[links]\nupload_referer=https://localhost:4433/\n"));
    ASSERT_TRUE(load.endpoints) << load.error;
    EXPECT_EQ(load.endpoints->serviceHost, "localhost");
    EXPECT_EQ(load.endpoints->servicePort, 4433);
    EXPECT_EQ(load.endpoints->caFile, ca);
    EXPECT_EQ(load.endpoints->auctionGermanHost, "127.0.0.1");
    // us_host is not in the file and keeps its default, although german_host in the same section
    // is overridden.
    EXPECT_EQ(load.endpoints->auctionUsHost, "www.ebay.com");
    EXPECT_EQ(load.endpoints->auctionPort, 8080);
    EXPECT_EQ(load.endpoints->auctionCaFile, ca);
    EXPECT_EQ(load.endpoints->uploadReferer, "https://localhost:4433/");
}

TEST_F(EndpointsTest, ItemPagesDefaultToHttpsAndTheSystemTrustStore)
{
    // Only the host is given, so the port has to come from the defaults.
    const auto load = tzm::LoadEndpoints(Write("[auction]\nus_host=www.ebay.com\n"));
    ASSERT_TRUE(load.endpoints) << load.error;
    EXPECT_EQ(load.endpoints->auctionPort, 443);
    EXPECT_EQ(load.endpoints->auctionCaFile, "");
}

TEST_F(EndpointsTest, ErrorsNameTheFileAndTheKey)
{
    struct Case {
        const char* text;
        const char* mustName;
    };
    // Covers an unknown key, an unknown section, ports that are empty, not numeric or above 65535,
    // hosts with a path or a space, and certificate files that do not exist. Each error must name
    // the culprit as section/key, together with the path of the file.
    const Case cases[] = {
        {"[service]\nhots=localhost\n", "service/hots"},
        {"[service]\nport=99999\n", "service/port"},
        {"[service]\nport=abc\n", "service/port"},
        {"[service]\nhost=evil.example/path?x=1\n", "service/host"},
        {"[service]\nhost=a b\n", "service/host"},
        {"[service]\nca_file=/nonexistent/ca.pem\n", "service/ca_file"},
        {"[auction]\nport=\n", "auction/port"},
        {"[auction]\nca_file=/nonexistent/ca.pem\n", "auction/ca_file"},
        {"[other]\nkey=1\n", "other/key"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.text);
        const auto load = tzm::LoadEndpoints(path);
        EXPECT_FALSE(load.endpoints) << c.text;
        EXPECT_NE(load.error.find(path), std::string::npos) << load.error;
        EXPECT_NE(load.error.find(c.mustName), std::string::npos) << load.error;
    }
    // A path with no file behind it is an error too, and does not quietly fall back to the
    // defaults.
    const auto missing = tzm::LoadEndpoints(dir.filePath("missing.ini").toStdString());
    EXPECT_FALSE(missing.endpoints);
    EXPECT_NE(missing.error.find("missing.ini"), std::string::npos);
}

} // namespace

// The desktop's opener as a real child process: its exit status decides, and one still running
// when the grace period ends counts as having opened the address.
TEST(ShellTest, OpenerOutcomeFollowsTheChild)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* behaviour;
        bool opened;
    };
    // With a grace period of 1500 ms, the 0.2 s sleeps end in time and their exit status counts,
    // while the 3 s sleep outlasts it and counts as opened. In the kill case the shell ends itself
    // by a signal, so it has no exit status of 0 to report.
    const Case cases[] = {
        {"exit 0", true},
        {"exit 1", false},
        {"exit 4", false},
        {"sleep 0.2; exit 0", true},
        {"sleep 0.2; exit 1", false},
        {"kill -9 $$", false},
        {"exec sleep 3", true},
    };
    tzm::test::FakeOpener opener;
    for (const Case& c : cases) {
        opener.SetBehaviour(c.behaviour);
        // The 2500 ms limit checked below lies between the grace period and the 3 s sleep, so
        // waiting for that child to end would fail the test.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(tzm::RunDesktopOpener("https://localhost/a?b=1&c=%20", 1500ms), c.opened)
            << c.behaviour;
        // Never held much beyond the grace period.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << c.behaviour;
    }
    // The record builds up over all the runs, one address for each case, so its size also shows
    // that no run started the opener twice.
    const std::vector<std::string> tried = opener.Tried();
    ASSERT_EQ(tried.size(), std::size(cases));
    // One argument, as given: no shell splits or expands it.
    EXPECT_EQ(tried[0], "https://localhost/a?b=1&c=%20");
}

// No opener on PATH: not opened.
TEST(ShellTest, MissingOpenerIsNotOpened)
{
    // PATH belongs to the whole process, so it is saved here and restored for the tests that
    // follow.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    EXPECT_FALSE(tzm::RunDesktopOpener("https://localhost/", std::chrono::milliseconds(500)));
    qputenv("PATH", oldPath);
}
