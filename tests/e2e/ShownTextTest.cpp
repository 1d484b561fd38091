// What the user is shown of a text from outside that looks like markup and holds control
// characters, on every surface that carries such texts: the error box, both status panels, the
// grid's hint and cells, the upload tool's state, the activity log, and tovak-cli's table and
// standard error. Each surface must show the markup as the characters it is (nothing rendered,
// nothing clickable, nothing loaded) and every control character as a visible escape.

#include <QAbstractItemModel>
#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "GuiTestUtil.h"
#include "ProgramWindows.h"
#include "SandboxEndpoints.h"
#include "SandboxProcess.h"
#include "desktop/ActivityLogWindow.h"
#include "desktop/StatusPanel.h"
#include "platform/MessageBox.h"
#include "text/Latin1.h"

using namespace std::chrono_literals;
using tzm::test::SandboxProcess;
using tzm::test::WaitUntil;

namespace
{

// Both names must match the account in kData: the fixture logs the windows in with them, and Cli()
// passes them to every run of tovak-cli.
constexpr const char* kUser = "shown user";
constexpr const char* kPassword = "shown pass";
// The item whose title and snipe comment carry the hostile text. The other item, 41000002, has a
// plain title, so the tests can add it without bringing markup in through the item itself.
constexpr const char* kHostileItem = "41000001";

// The same text as the item's title and the snipe's comment (JSON escapes for the controls).
constexpr const char* kData = R"({
  "items": [
    {"id": "41000001", "currency": "USD", "endsIn": 2592000,
     "title": "<b>bold</b> <a href=\"https://tovak.invalid/\">link</a> <img src=file:///etc/passwd> &amp; \u001b]0;owned\u0007\u001b[2J\u0000 \u009b end"},
    {"id": "41000002", "title": "Plain item", "currency": "USD", "endsIn": 2592100}
  ],
  "accounts": [
    {"username": "shown user", "password": "shown pass", "comments": true, "mirror": true,
     "snipes": [{"item": "41000001", "maxBid": "20.00", "group": "0",
                 "comment": "<b>bold</b> <a href=\"https://tovak.invalid/\">link</a> <img src=file:///etc/passwd> &amp; \u001b]0;owned\u0007\u001b[2J\u0000 \u009b end"}]}
  ]
})";

// The same text as 8-bit text, as a status panel or the upload tool may be handed it.
std::string HostileLatin1()
{
    // None of the hex escapes is followed by a hex digit, which C++ would otherwise read as part
    // of the same escape.
    std::string text = "<b>bold</b> <a href=\"https://tovak.invalid/\">link</a> "
                       "<img src=file:///etc/passwd> &amp; \x1b]0;owned\x07\x1b[2J";
    // A string built from a literal ends at the first NUL, so the NUL and what follows it are
    // appended in separate steps.
    text += '\0';
    text += " \x9b end";
    return text;
}

// What every surface shows of it, in pieces: the markup literally, the controls as escapes.
const std::vector<QString>& MustShow()
{
    // The doubled backslashes stand for single visible ones: the byte 0x1b must arrive as the four
    // characters \x1b. Splitting at the spaces between the tags lets a failure name the part that
    // was lost or rendered.
    static const std::vector<QString> pieces = {"<b>bold</b>",
                                                "<a href=\"https://tovak.invalid/\">link</a>",
                                                "<img src=file:///etc/passwd>",
                                                "&amp;",
                                                "\\x1b]0;owned\\x07\\x1b[2J",
                                                "\\x00 \\x9b end"};
    return pieces;
}

// What a surface showed, and how.
struct Shown {
    // Surfaces that hand over only a string fill in just this. The defaults of the other fields
    // then pass, and an unset format or frame skips its check.
    QString text;
    // A label's format; a tooltip is handed over as escaped rich text and judged by what it
    // renders.
    std::optional<Qt::TextFormat> format;
    bool linksOpen = false;     // a click on a link would open it
    bool loadsImages = false;   // the rendered text holds an image
    std::optional<QRect> frame; // a window's place, which must fit the screen
};

// A missing label gives an empty Shown, so the search for the pieces fails with a message instead
// of the test crashing. text() returns the same string whether or not a label renders it, so the
// format has to be recorded as well: a QLabel left at its default, Qt::AutoText, would guess from
// the content.
Shown FromLabel(const QLabel* label)
{
    Shown shown;
    if (label == nullptr)
        return shown;
    shown.text = label->text();
    shown.format = label->textFormat();
    // Either setting is enough to make a link live: the first opens it in the browser, the second
    // lets the mouse activate it.
    shown.linksOpen = label->openExternalLinks() ||
                      (label->textInteractionFlags() & Qt::LinksAccessibleByMouse) != 0;
    return shown;
}

// A tooltip as rendered: its rich text turned back into what the reader sees.
Shown FromToolTip(const QString& richText)
{
    // Escaped markup such as &lt;b&gt; comes back from toPlainText() as <b>, while a real tag is
    // consumed by the parser and missing from the text. A piece that is found was therefore shown
    // literally.
    QTextDocument document;
    document.setHtml(richText);
    Shown shown;
    shown.text = document.toPlainText();
    // A parsed <img> leaves an image format in the document even when its file cannot be loaded.
    for (const QTextFormat& format : document.allFormats())
        shown.loadsImages = shown.loadsImages || format.isImageFormat();
    // Each block is a paragraph and each fragment a run of characters with one format, so a single
    // linked word is enough to set linksOpen.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            shown.linksOpen = shown.linksOpen || it.fragment().charFormat().isAnchor();
    }
    return shown;
}

// Qt's tooltip widget is a private class, so it is recognised by its class name among the
// top-level windows. One that is hidden does not count; null means that no tooltip is up.
const QLabel* ToolTipLabel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<const QLabel*>(widget);
    }
    return nullptr;
}

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs tovak-cli as a process of its own against the same sandbox as the windows. The password
// goes in as one line on standard input, and the options for the connection and the login stand
// before the command and its arguments.
CliRun Cli(SandboxProcess& sandbox, std::vector<std::string> arguments)
{
    std::vector<std::string> command = {TZM_CLI_PATH, "--config", sandbox.configFile(),
                                        "--user",     kUser,      "--password-stdin"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    tzm::test::ChildOptions options;
    options.input = std::string(kPassword) + "\n";
    const tzm::test::ChildRun run = tzm::test::RunToExit(command, options);
    return {run.exitCode, run.output, run.errors};
}

// The error box a worker brings up, read and closed as a user would close it.
class BoxReader
{
public:
    // Polls from the GUI thread, because a modal box runs its own event loop, in which this timer
    // goes on firing. The reader must therefore be created on the GUI thread and stay alive until
    // the worker is done.
    BoxReader()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Null when no modal window is up or when it is not a message box; the next tick looks
            // again.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            // Qt gives the text label of a QMessageBox this object name.
            Shown shown = FromLabel(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
            shown.frame = box->frameGeometry();
            m_boxes.push_back(shown);
            m_titles.push_back(box->windowTitle());
            // Comes last, since the box may be gone once it is closed. Closing also hides it, so
            // the next tick does not record the same box twice.
            box->accept();
        });
        m_timer.start(20);
    }
    const std::vector<Shown>& Boxes() const { return m_boxes; }
    const std::vector<QString>& Titles() const { return m_titles; }

private:
    QTimer m_timer;
    std::vector<Shown> m_boxes;
    std::vector<QString> m_titles;
};

// Each test gets its own sandbox and windows, with the hostile item already listed. The sandbox is
// declared before the windows, so it is running when they are given its endpoints.
class ShownTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tzm::test::ProgramWindowsOptions options;
        options.dialogs = tzm::test::kForm4 | tzm::test::kForm7;
        options.quietPricePass = true;
        windows =
            std::make_unique<tzm::test::ProgramWindows>(tzm::test::EndpointsOf(sandbox), options);
        windows->LogIn(kUser, kPassword);
        windows->form1->show();
        windows->form1->Button7Click();
        // The listing runs on a worker while this thread waits for it; events still pending
        // afterwards are handled before the rows are read.
        ASSERT_TRUE(tzm::test::RunOnWorker([this] { windows->form1->Button3Click(); }));
        QCoreApplication::processEvents();
        // Grid rows count from 1 here, as row 0 is the header. Hence the start at 1, and the 0 in
        // hostileRow for an item that was not found.
        for (int r = 1; r < windows->form1->Grid().GridRowCount(); ++r) {
            if (windows->form1->Grid().Cell(r, 0) == kHostileItem)
                hostileRow = r;
        }
        // A fatal failure in SetUp() makes gtest skip the test body, so no test works on row 0.
        ASSERT_GT(hostileRow, 0) << "the listing does not show " << kHostileItem;
    }
    // Takes the windows down while the sandbox is still running.
    void TearDown() override { windows.reset(); }

    // A worker's error box, shown for real (no recorder): what it showed.
    Shown BoxFromWorker(const std::function<void()>& work)
    {
        // Created before the worker starts, so the box cannot come up without a reader to close
        // it; an open box would keep the worker waiting.
        BoxReader reader;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        // The wait serves the GUI thread's events, which both the box and the reader's timer
        // depend on. The join follows even after a timeout, because the worker holds references to
        // this function's locals.
        const bool ended = WaitUntil([&] { return done.load(); }, 60s);
        worker.join();
        EXPECT_TRUE(ended);
        // Exactly one box is expected: a second would mean that the same error was reported twice.
        // With none, the default Shown returned below has no text and no frame, so the caller's
        // checks fail too.
        EXPECT_EQ(reader.Boxes().size(), 1u);
        if (reader.Boxes().empty())
            return {};
        EXPECT_EQ(reader.Titles().front(), "Error");
        return reader.Boxes().front();
    }

    tzm::test::SandboxProcess sandbox{tzm::test::SandboxData{kData}};
    std::unique_ptr<tzm::test::ProgramWindows> windows;
    int hostileRow = 0;
};

// Each entry of the table drives one surface and returns what it showed; the loop at the end
// judges them all by the same rules. The lambdas run in the loop, one after the other, on the same
// windows and sandbox, so each sets up the text it needs itself.
TEST_F(ShownTextTest, EverySurfaceShowsMarkupAsTextAndControlsAsEscapes)
{
    tzm::TForm1& form = *windows->form1;
    tzm::TForm7& tool = *windows->form7;
    const QString hostile = tzm::FromLatin1(HostileLatin1());

    struct Surface {
        // Goes into the failure message through SCOPED_TRACE, since the checks are shared by all
        // the surfaces.
        const char* name;
        std::function<Shown()> show;
    };
    const Surface surfaces[] = {
        {"error box (an add refused with the answer)",
         [&] {
             // The item added has a plain title, so the markup in the box can only come from the
             // service's answer.
             sandbox.Fault("add", "markup");
             form.Edit1->setText("41000002");
             form.Edit2->setText("5.00");
             return BoxFromWorker([&form] { form.Button9Click(); });
         }},
        {"status panel of the service operations",
         [&] {
             form.SetStatusText(1, hostile);
             return FromLabel(form.StatusBar1->findChild<tzm::StatusPanel*>("StatusPanel1"));
         }},
        {"its tooltip",
         [&] {
             // Set again so that this entry does not depend on the one before it. The tooltip is
             // judged by its rendering, so its format stays unset.
             form.SetStatusText(1, hostile);
             return FromToolTip(
                 form.StatusBar1->findChild<tzm::StatusPanel*>("StatusPanel1")->toolTip());
         }},
        {"status panel of the price refresh",
         [&] {
             form.SetStatusText(0, hostile);
             return FromLabel(form.StatusBar1->findChild<tzm::StatusPanel*>("StatusPanel0"));
         }},
        {"grid cell (the title)",
         [&] {
             Shown shown;
             // The model has no header row: grid row 1 is model row 0. Column 1 is the title.
             shown.text = form.Grid().index(hostileRow - 1, 1).data().toString();
             return shown;
         }},
        {"grid hint (the comment)",
         [&] {
             form.SelectGridRow(hostileRow);
             form.StringGrid1Click();
             // visualRect() is in viewport coordinates, and a help event needs the position both
             // there and on the screen. Sending the event directly saves waiting for the hover
             // delay.
             const QPoint at =
                 form.StringGrid1->visualRect(form.Grid().index(hostileRow - 1, 1)).center();
             QHelpEvent help(QEvent::ToolTip, at, form.StringGrid1->viewport()->mapToGlobal(at));
             QCoreApplication::sendEvent(form.StringGrid1->viewport(), &help);
             // A timeout is not reported here: without a label the text stays empty, and the
             // search for the pieces fails.
             WaitUntil([] { return ToolTipLabel() != nullptr; }, 5s);
             const QLabel* label = ToolTipLabel();
             Shown shown = FromToolTip(label != nullptr ? label->text() : QString());
             // FromToolTip() finds anchors in the text; the label's own setting is added to that.
             shown.linksOpen = shown.linksOpen || (label != nullptr && label->openExternalLinks());
             return shown;
         }},
        {"upload tool state",
         [&] {
             tool.SetStatus(hostile);
             return FromLabel(tool.StatusBar1->findChild<tzm::StatusPanel*>("StatusPanel1"));
         }},
        {"activity log",
         [&] {
             form.SetStatusText(1, hostile);
             form.ActivityLog1->trigger();
             tzm::ActivityLogWindow* log = form.ActivityLogView();
             Shown shown;
             if (log == nullptr)
                 return shown;
             // The status text set above is expected as the newest entry, so it is read from the
             // last row, after a refresh.
             log->Refresh();
             const QAbstractItemModel* rows = log->List->model();
             shown.text = rows->index(rows->rowCount() - 1, 3).data().toString();
             log->close();
             return shown;
         }},
        {"tovak-cli list (table)",
         [&] {
             const CliRun run = Cli(sandbox, {"list"});
             EXPECT_EQ(run.exitCode, 0) << run.err;
             Shown shown;
             shown.text = QString::fromStdString(run.out);
             return shown;
         }},
        {"tovak-cli add refused (standard error)",
         [&] {
             sandbox.Fault("add", "markup");
             const CliRun run = Cli(sandbox, {"add", "41000002", "5.00"});
             // Exit code 1 is the right outcome for a refused add; the service's answer is then
             // looked for on standard error.
             EXPECT_EQ(run.exitCode, 1) << run.err;
             Shown shown;
             shown.text = QString::fromStdString(run.err);
             return shown;
         }},
    };

    for (const Surface& surface : surfaces) {
        SCOPED_TRACE(surface.name);
        const Shown shown = surface.show();
        for (const QString& piece : MustShow())
            EXPECT_TRUE(shown.text.contains(piece))
                << piece.toStdString() << " in " << shown.text.toStdString();
        // Newline and tab pass, since messages and tables use them for layout. The rest of the C0
        // range, DEL and the C1 range fail: 0x1b and 0x9b are caught, 0xa0 is not.
        for (const QChar ch : shown.text) {
            const char16_t u = ch.unicode();
            const bool control = (u < 0x20 && u != '\n' && u != '\t') || (u >= 0x7f && u <= 0x9f);
            EXPECT_FALSE(control) << "control character " << int(u) << " shown as it is";
        }
        if (shown.format) {
            EXPECT_EQ(*shown.format, Qt::PlainText);
        }
        EXPECT_FALSE(shown.linksOpen);
        EXPECT_FALSE(shown.loadsImages);
        // Only the error box records a frame. It includes the window's borders, and the available
        // geometry leaves out taskbars and the like.
        if (shown.frame) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            EXPECT_LE(shown.frame->height(), screen.height());
            EXPECT_LE(shown.frame->width(), screen.width());
        }
    }
}

TEST_F(ShownTextTest, TheDeleteConfirmationAndTheWatchShowControlsAsEscapes)
{
    // The same ranges as in the test above, but as one answer for the whole text, so that a
    // failure prints the text once.
    const auto noControls = [](const QString& text) {
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if ((u < 0x20 && u != '\n' && u != '\t') || (u >= 0x7f && u <= 0x9f))
                return false;
        }
        return true;
    };

    // The Delete confirmation names the snipe by its title.
    std::string asked;
    // Answering false declines the deletion, so the snipe is still there for the watch below.
    tzm::SetQuestionAnswerer([&asked](const tzm::Question& question) {
        asked = question.text;
        return false;
    });
    windows->form1->SelectGridRow(hostileRow);
    windows->form1->Button6Click();
    // The answerer holds a reference to a local of this test, so it must be removed before the
    // test ends.
    tzm::SetQuestionAnswerer({});
    const QString question = tzm::FromLatin1(asked);
    for (const QString& piece : MustShow())
        EXPECT_TRUE(question.contains(piece)) << piece.toStdString() << " in " << asked;
    EXPECT_TRUE(noControls(question)) << asked;

    // tovak-cli watch: its first round sums up the outbid snipe by its title.
    sandbox.SetPrice(kHostileItem, "100.00");
    // The price of 100.00 is above the snipe's maximum of 20.00, which makes it outbid. One round
    // is asked for, so the command ends by itself.
    const CliRun text = Cli(sandbox, {"watch", "--count", "1"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const QString line = QString::fromStdString(text.out);
    for (const QString& piece : MustShow())
        EXPECT_TRUE(line.contains(piece)) << piece.toStdString() << " in " << text.out;
    EXPECT_TRUE(noControls(line)) << text.out;

    // In JSON every control character is a \u escape, C1 included.
    const CliRun json = Cli(sandbox, {"list", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // JSON requires escapes only below U+0020, so a raw U+009B would still be valid JSON; its
    // escape has to be checked explicitly.
    EXPECT_NE(json.out.find("\\u001b]0;owned\\u0007\\u001b[2J\\u0000 \\u009b end"),
              std::string::npos)
        << json.out;
    EXPECT_TRUE(noControls(QString::fromStdString(json.out).remove(QLatin1Char('\n')))) << json.out;
}

// Height and width are tested by different texts: the many lines push the box's height, the long
// run of escapes its width.
TEST_F(ShownTextTest, TheErrorBoxNeverGrowsPastTheScreen)
{
    // An answer of many short lines, and one of binary bytes, each as long as a message gets.
    std::string lines;
    // Adds two bytes at a time and stops at 1022, which makes 511 lines.
    while (lines.size() + 2 < 1023)
        lines += "x\n";
    std::string binary;
    // Exactly 1023 bytes without a line break: a NUL at every seventh place and values from 0x80
    // to 0x9f between them. Written as four-character escapes they come to 4092 characters.
    for (int i = 0; binary.size() < 1023; ++i)
        binary += static_cast<char>(i % 7 == 0 ? 0 : 0x80 + i % 0x20);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const std::string& text : {lines, binary}) {
        // The reference to the text stays valid, because BoxFromWorker() joins the worker before
        // it returns.
        const Shown shown = BoxFromWorker([&text] { tzm::ShowError(text); });
        ASSERT_TRUE(shown.frame);
        EXPECT_LE(shown.frame->height(), screen.height());
        EXPECT_LE(shown.frame->width(), screen.width());
        // The box must not meet the limit by showing nothing.
        EXPECT_FALSE(shown.text.isEmpty());
    }
}

} // namespace
