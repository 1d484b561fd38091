// How the windows show texts: the status panels (widths, elision, tooltips), the activity log's
// window, and the box of a link nothing could open.

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeOpener.h"
#include "GuiTestUtil.h"
#include "ProgramWindows.h"
#include "TempEnvironment.h"
#include "desktop/ActivityLogWindow.h"
#include "desktop/StatusPanel.h"
#include "platform/Shell.h"
#include "snipes/ListingParser.h"
#include "text/ActivityLog.h"

using namespace std::chrono_literals;
using tzm::test::WaitUntil;

namespace
{

// What a tooltip renders, as the reader sees it.
QString Rendered(const QString& toolTip)
{
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tzm::test::ProgramWindowsOptions options;
        options.dialogs = tzm::test::kForm3;
        options.quietPricePass = true;
        windows = std::make_unique<tzm::test::ProgramWindows>(tzm::Endpoints{}, options);
        form().show();
        QCoreApplication::processEvents();
    }
    void TearDown() override { windows.reset(); }

    tzm::TForm1& form() { return *windows->form1; }
    tzm::StatusPanel* Panel(int p)
    {
        return form().StatusBar1->findChild<tzm::StatusPanel*>(
            QStringLiteral("StatusPanel%1").arg(p));
    }

    tzm::test::TempEnvironment environment; // no tovak.ini: nobody logs in at the first show
    std::unique_ptr<tzm::test::ProgramWindows> windows;
};

TEST_F(DisplayTest, StatusPanelsKeepTheirWidthsElideAndCarryTheWholeTextInTheirTooltip)
{
    const QString failure =
        "Fetching snipes from Tovak main failed: The server answered HTTP 500 after a very long "
        "wait, and this sentence goes on well past the edge of its panel";
    for (int p : {0, 1}) {
        SCOPED_TRACE(p);
        tzm::StatusPanel* panel = Panel(p);
        ASSERT_NE(panel, nullptr);
        // At the default size each panel keeps its 300 pixels, whatever it shows.
        EXPECT_EQ(panel->width(), 300);
        form().SetStatusText(p, "Done.");
        EXPECT_EQ(panel->ShownText(), "Done.");
        EXPECT_EQ(Rendered(panel->toolTip()), "Done.");

        form().SetStatusText(p, failure);
        EXPECT_EQ(panel->width(), 300);
        EXPECT_EQ(panel->text(), failure);
        const QString shown = panel->ShownText();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(failure.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width());
        EXPECT_EQ(Rendered(panel->toolTip()), failure);
        EXPECT_EQ(panel->textFormat(), Qt::PlainText);
    }

    // A wider window shares what it adds among the panels, and more of the text shows.
    const int before = Panel(1)->ShownText().size();
    form().resize(form().width() + 400, form().height());
    QCoreApplication::processEvents();
    EXPECT_EQ(Panel(0)->width(), 500);
    EXPECT_EQ(Panel(1)->width(), 500);
    EXPECT_GT(Panel(1)->ShownText().size(), before);
}

TEST_F(DisplayTest, ActivityLogWindowFiltersCopiesAndFollowsTheLogLive)
{
    tzm::ActivityLog log(50);
    log.SetClockSkew(-3600); // the service clock an hour ahead
    log.Add(tzm::ActivityKind::Status, "Status (service)", "Connecting to Tovak...");
    log.Add(tzm::ActivityKind::Message, "Error box",
            "Could not add item, API returned: ERROR: refused\n");
    tzm::ActivityLogWindow window(log, &form());
    window.show();
    EXPECT_EQ(window.windowTitle(), "Activity log");
    QAbstractItemModel* rows = window.List->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(1, 2).data().toString(), "Error box");
    // The line shows the text on one line; its final line break adds nothing.
    EXPECT_EQ(rows->index(1, 3).data().toString(),
              "Could not add item, API returned: ERROR: refused");
    const QDateTime local =
        QDateTime::fromString(rows->index(1, 0).data().toString().left(19), "yyyy-MM-dd HH:mm:ss");
    const QDateTime service =
        QDateTime::fromString(rows->index(1, 1).data().toString(), "yyyy-MM-dd HH:mm:ss");
    EXPECT_NEAR(local.secsTo(service), 3600, 1);
    // Read-only.
    EXPECT_EQ(window.List->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(rows->flags(rows->index(1, 3)) & Qt::ItemIsEditable);

    // Live: new entries appear while it is shown, without a click.
    log.Add(tzm::ActivityKind::Status, "Status (prices)", "Error 281 for 31000009...");
    EXPECT_TRUE(WaitUntil([&] { return rows->rowCount() == 3; }, 5s));

    // Filtered on any column, in any case.
    window.Filter->setText("ERROR");
    EXPECT_EQ(window.ShownRows(), 2);
    window.Filter->setText("prices");
    ASSERT_EQ(window.ShownRows(), 1);

    // Copied: the rows shown, or the ones selected.
    window.CopyToClipboard();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.endsWith("\tStatus (prices)\tError 281 for 31000009...\n"))
        << copied.toStdString();
    window.Filter->clear();
    window.List->selectionModel()->select(rows->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(window.CopyText().endsWith("\tStatus (service)\tConnecting to Tovak...\n"));
    EXPECT_EQ(window.CopyText().count('\n'), 1);

    // As many lines as the log keeps: the oldest go.
    window.List->selectionModel()->clear();
    for (int i = 0; i < 60; ++i)
        log.Add(tzm::ActivityKind::Status, "Status (service)", "text " + std::to_string(i));
    window.Refresh();
    ASSERT_EQ(rows->rowCount(), 50);
    EXPECT_EQ(rows->index(49, 3).data().toString(), "text 59");
    EXPECT_EQ(rows->index(0, 3).data().toString(), "text 10");
}

TEST_F(DisplayTest, ActivityLogTimesShowTheirSeconds)
{
    tzm::ActivityLog log(10);
    log.Add(tzm::ActivityKind::Status, "Status (service)", "Connecting to Tovak...");
    tzm::ActivityLogWindow window(log, &form());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Both times whole, never cut before their seconds, in the font the list shows them in.
    for (int column : {0, 1}) {
        SCOPED_TRACE(column);
        const QString text = window.List->model()->index(0, column).data().toString();
        const QRect cell = window.List->visualRect(window.List->model()->index(0, column));
        // The item's text margins, as the style draws them on both sides.
        const int margin =
            window.List->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, window.List) +
            1;
        EXPECT_GE(cell.width(), window.List->fontMetrics().horizontalAdvance(text) + 2 * margin)
            << text.toStdString();
    }
}

TEST_F(DisplayTest, ToolsMenuOpensTheSessionsLog)
{
    form().SetStatusText(1, "A text of this test");
    form().ActivityLog1->trigger();
    tzm::ActivityLogWindow* window = form().ActivityLogView();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    window->Filter->setText("A text of this test");
    EXPECT_GE(window->ShownRows(), 1);
    window->close();
}

// A link the opener fails on comes up in a box, from which it can be copied.
TEST_F(DisplayTest, ALinkNothingOpensIsShownWithCopyLink)
{
    // No browser configured: xdg-open says so a moment later with its exit status.
    tzm::test::FakeOpener opener("sleep 0.3; exit 3");
    struct Seen {
        QString title;
        QString text;
        bool copyButton = false;
    };
    std::vector<Seen> boxes;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        Seen seen{box->windowTitle(), box->text(), false};
        QAbstractButton* copy = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == "Copy link")
                copy = button;
        }
        seen.copyButton = copy != nullptr;
        boxes.push_back(seen);
        if (copy != nullptr)
            copy->click();
        else
            box->reject();
    });
    reader.start(20);

    // The item page of the double-clicked row.
    tzm::ListingResult listing;
    tzm::SnipeRow snipe;
    snipe.itemId = "31000001";
    listing.rows.push_back(snipe);
    form().Grid().ApplyListing(listing, false);
    form().SelectGridRow(1);
    QApplication::clipboard()->clear();
    QElapsedTimer clickTime;
    clickTime.start();
    form().StringGrid1DblClick();
    // The window is not held while the opener runs.
    EXPECT_LT(clickTime.elapsed(), 250);
    ASSERT_TRUE(WaitUntil([&] { return boxes.size() == 1; }, 10s));
    ASSERT_EQ(opener.Tried().size(), 1u);
    const std::string page = opener.Tried()[0];
    EXPECT_NE(page.find("31000001"), std::string::npos) << page;
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_TRUE(boxes[0].copyButton);
    EXPECT_TRUE(boxes[0].text.endsWith(QString::fromStdString(page)))
        << boxes[0].text.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(page));

    // The About dialog's mail link, with no mail program.
    opener.SetBehaviour("exit 1");
    windows->form3->Label4Click();
    ASSERT_TRUE(WaitUntil([&] { return boxes.size() == 2; }, 10s));
    ASSERT_EQ(opener.Tried().size(), 2u);
    EXPECT_EQ(opener.Tried()[1].rfind("mailto:", 0), 0u);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("mailto:"));

    // What opens brings up nothing.
    opener.SetBehaviour("exit 0");
    form().StringGrid1DblClick();
    ASSERT_TRUE(WaitUntil([&] { return opener.Tried().size() == 3; }, 10s));
    WaitUntil([] { return false; }, 500ms);
    EXPECT_EQ(boxes.size(), 2u);
}

} // namespace
