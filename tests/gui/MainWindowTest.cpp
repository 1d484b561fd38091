/*
 * Drives the real main window and its worker threads, with the operations behind them replaced by
 * stubs that log their names or block. The fixture builds a logged-in window with an hour-long
 * price interval and answers confirmation questions from a flag. A typical action test calls a
 * click handler or sets a request flag, waits until a worker has cleared it and the controls are
 * back, and then compares the log, the state and the widgets. Stubs run on worker threads, so what
 * they share with a test is locked or atomic, and the window has to be gone before the locals they
 * capture. The other tests check geometry, menus, column widths and the selection.
 */
#include <QAction>
#include <QDBusConnection>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestUtil.h"
#include "OperationOverrides.h"
#include "app/SnipeNotifier.h"
#include "app/Unit1.h"
#include "desktop/Mnemonics.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "service/AppState.h"

using namespace std::chrono_literals;
using tzm::test::WaitUntil;

namespace
{

// Records the order in which the workers call the operations.
class CallLog
{
public:
    // Called from the stubs on whichever worker runs them, so the append is locked against other
    // workers and against the test reading the list.
    void Add(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(name);
    }
    // Returns a copy made under the lock, so the test can compare it while workers still add to
    // the original.
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Lets a wait condition poll for one operation by name; a name that was not logged gives 0.
    std::size_t Count(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::count(m_calls.begin(), m_calls.end(), name);
    }

private:
    // Mutable because the const readers have to lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Holds a worker inside an operation until the test lets it go.
class Gate
{
public:
    // Sets m_entered before it blocks, so once Entered() is true the operation is known to have
    // begun and to be held or already released.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        // The predicate covers spurious wake-ups and the case where Open() came first: m_open is
        // then already true and the wait returns at once.
        m_cv.wait(lock, [this] { return m_open; });
    }
    // Opening is one-way. Nothing sets m_open back to false, so a later Wait() on the same gate
    // passes straight through.
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    // Polled from the test's thread while the worker is blocked. That works because the condition
    // variable releases the mutex during its wait.
    bool Entered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    bool m_entered = false;
};

// The form is declared before log and questions, so plain member destruction would end those first
// while workers could still use them. TearDown therefore destroys the form by hand.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tzm::ResetGuiShutdown();
        // The answer is read from confirm when the question is asked, so a test can change it
        // between two clicks. The question is recorded either way.
        tzm::SetQuestionAnswerer([this](const tzm::Question& question) {
            questions.push_back(question);
            return confirm;
        });
        state.RefreshIntervalSeconds = 3600;    // keep the price timer quiet unless a test wants it
        state.setCredentials({"demo", "pass"}); // logged in: the actions may start
        // Built after the state is filled in, because the workers may read the state as soon as
        // the form exists; they handle requests without the window being shown.
        form = std::make_unique<tzm::TForm1>(state, tzm::Endpoints{});
        using Op = tzm::test::Op;
        const std::pair<Op, const char*> ops[] = {
            {Op::PricePass, "prices"},  {Op::Listing, "listing"}, {Op::Delete, "delete"},
            {Op::Settings, "settings"}, {Op::Add, "add"},         {Op::Purge, "purge"},
            {Op::Edit, "edit"}};
        // Each stub owns a copy of its name. A later override of the same operation replaces the
        // stub, so a test that still wants the name logged has to log it itself.
        for (const auto& [op, name] : ops)
            tzm::test::OverrideOperation(*form, op, [this, n = std::string(name)] { log.Add(n); });
    }
    // The window goes first, while the log and the answerer are still alive. The answerer is then
    // dropped because it holds a pointer to this fixture. If EndWindowFirst has already run, the
    // reset does nothing.
    void TearDown() override
    {
        form.reset();
        tzm::SetQuestionAnswerer({});
    }

    // Overrides capture a test's locals: the workers must be gone before those locals are, even
    // when an assertion ends the test early.
    auto EndWindowFirst()
    {
        // Locals are destroyed in reverse order, so a guard declared after the captured locals
        // runs before they go. The result must be kept in a variable: a discarded guard would
        // destroy the window at once.
        return qScopeGuard([this] { form.reset(); });
    }

    // Samples two inputs for the whole set, whose members
    // DisableAndEnableActOnTheirSetsWithAndWithoutMirror checks one by one. It reads widgets, so
    // it belongs on the GUI thread.
    bool ControlsEnabled() const { return form->Button1->isEnabled() && form->Edit1->isEnabled(); }

    // Declared before form so that it outlives the window and workers that use it.
    tzm::AppState state;
    std::unique_ptr<tzm::TForm1> form;
    CallLog log;
    std::vector<tzm::Question> questions; // asked on the GUI thread
    // True lets confirmed actions go ahead; a test sets it to false to play the user cancelling.
    bool confirm = true;
};

TEST_F(MainWindowTest, WindowHasCaptionClientAreaAndControls)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->windowTitle().toStdString(), "Tovak Zeradad Manager");
    EXPECT_EQ(form->centralWidget()->width(), 934);
    // The status bar lies outside the central widget, so the two heights are added to reach the
    // designed 487.
    EXPECT_EQ(form->centralWidget()->height() + form->statusBar()->height(), 487);

    struct Expected {
        QWidget* widget;
        QRect geometry;
        QString text;
    };
    // Geometry is x, y, width, height in the parent's coordinates. The text is what the widget
    // shows at start, which for a combo box is its current entry.
    const Expected controls[] = {
        {form->Label1, {11, 22, 39, 13}, "Item Id:"},
        {form->Edit1, {56, 19, 105, 21}, ""},
        {form->Label2, {167, 22, 41, 13}, "Max Bid:"},
        {form->Edit2, {214, 19, 67, 21}, "0.00"},
        {form->ComboBox1, {287, 19, 105, 21}, "Not grouped"},
        {form->Label3, {408, 8, 68, 13}, "Offset (Main):"},
        {form->ComboBox2, {499, 5, 98, 21}, ""},
        {form->Label4, {408, 35, 74, 13}, "Offset (Mirror):"},
        {form->ComboBox3, {499, 32, 98, 21}, ""},
        {form->Button1, {611, 17, 59, 25}, "Add"},
        {form->Button8, {676, 17, 64, 25}, "Edit"},
        {form->Button6, {746, 17, 59, 25}, "Delete"},
        {form->Button4, {811, 17, 115, 25}, "Refresh Tovak Status"},
        {form->Label5, {11, 64, 49, 13}, "Comment:"},
        {form->Edit3, {63, 59, 534, 21}, ""},
    };
    for (const auto& c : controls) {
        QString text;
        if (auto* l = qobject_cast<QLabel*>(c.widget)) {
            // A label keeps its designed place and grows to its text where the font needs it;
            // the text is shown with its mnemonic underlined.
            EXPECT_EQ(l->pos(), c.geometry.topLeft()) << c.text.toStdString();
            EXPECT_EQ(l->height(), c.geometry.height()) << c.text.toStdString();
            // The expected width is the larger of design and need: "Comment:" is designed 49 wide,
            // so a hint of 60 gives 60 and a hint of 40 still gives 49.
            EXPECT_EQ(l->width(), std::max(c.geometry.width(), l->sizeHint().width()))
                << c.text.toStdString();
            text = tzm::WithoutMnemonics(l->text());
        } else {
            EXPECT_EQ(c.widget->geometry(), c.geometry)
                << c.widget->metaObject()->className() << " " << c.text.toStdString();
        }
        // Labels match none of these casts and keep the text set above. The other texts are
        // compared raw, so an ampersand in a button's text would fail here.
        if (auto* e = qobject_cast<QLineEdit*>(c.widget))
            text = e->text();
        else if (auto* b = qobject_cast<QPushButton*>(c.widget))
            text = b->text();
        else if (auto* cb = qobject_cast<QComboBox*>(c.widget))
            text = cb->currentText();
        EXPECT_EQ(text, c.text);
    }
    // The index doubles as the group number: entry 10 is "Group 10", and the ungrouped entry
    // brings the count to 11.
    EXPECT_EQ(form->ComboBox1->count(), 11);
    EXPECT_EQ(form->ComboBox1->itemText(10), "Group 10");
    EXPECT_EQ(form->ComboBox2->count(), 6);
    // Index -1 means no offset is chosen, which is why the table above expects an empty text.
    EXPECT_EQ(form->ComboBox2->currentIndex(), -1);
    EXPECT_EQ(form->ComboBox3->itemText(5), "15");
    // Hidden widgets keep their geometry, so these two could be measured above even though the
    // user does not see them yet.
    EXPECT_TRUE(form->Label5->isHidden());
    EXPECT_TRUE(form->Edit3->isHidden());
    EXPECT_EQ(form->Grid().columnCount(), 9);
    EXPECT_EQ(form->Grid().rowCount(), 1); // the header plus one empty row

    // Tab order: the input row, the buttons, the comment, the grid (the layout's order).
    QWidget* expectedOrder[] = {form->Edit1,     form->Edit2,   form->ComboBox1,  form->ComboBox2,
                                form->ComboBox3, form->Button1, form->Button8,    form->Button6,
                                form->Button4,   form->Edit3,   form->StringGrid1};
    const QSet<QWidget*> tabStops(std::begin(expectedOrder), std::end(expectedOrder));
    std::vector<QWidget*> chain;
    QWidget* w = expectedOrder[0];
    // The focus chain is a ring that also runs through widgets that are not of interest here, so
    // the walk keeps those in tabStops. It ends when it is back at Edit1 or has found as many
    // stops as expected, which also bounds the list if the order is wrong.
    do {
        if (tabStops.contains(w))
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != expectedOrder[0] && chain.size() < std::size(expectedOrder));
    EXPECT_EQ(chain, std::vector<QWidget*>(std::begin(expectedOrder), std::end(expectedOrder)));

    for (QPushButton* hidden :
         {form->Button2, form->Button3, form->Button5, form->Button7, form->Button9, form->Button10,
          form->DisableControlsButton, form->EnableControlsButton}) {
        EXPECT_TRUE(hidden->isHidden());
        // A button without a focus policy stays out of the tab order checked above.
        EXPECT_EQ(hidden->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(MainWindowTest, MenuHasEveryEntryInOrderWithMnemonicsEllipsesAndShortcuts)
{
    // Naming a connection attaches to one that is already open and opens none itself, so the test
    // does not depend on a session bus.
    tzm::SnipeNotifier notifier(*form, QDBusConnection(QStringLiteral("tzm-no-bus")));
    struct Menu {
        const char* title;
        QStringList entries;
    };
    // An entry that opens a window ends with an ellipsis.
    const Menu expected[] = {
        {"File", {"Refresh Tovak Status", "Quit"}},
        {"Settings", {"Username and Password\u2026", "Preferences\u2026", "Notifications"}},
        {"Tools",
         {"Purge Completed Auctions", "Upload Tool\u2026", "Import eBay Watchlist",
          "Import Tovak Watchlist", "Activity log\u2026"}},
        {"Help", {"About\u2026"}},
    };
    const auto menus = form->menuBar()->actions();
    // Stops the test here on a wrong count, because the loop indexes menus by position.
    ASSERT_EQ(menus.size(), std::size(expected));
    for (std::size_t m = 0; m < std::size(expected); ++m) {
        SCOPED_TRACE(expected[m].title);
        ASSERT_NE(menus[m]->menu(), nullptr);
        EXPECT_EQ(tzm::WithoutMnemonics(menus[m]->text()), expected[m].title);
        EXPECT_TRUE(menus[m]->text().contains('&')) << menus[m]->text().toStdString();
        QStringList entries;
        // Collected afresh for each menu and in lower case, since a mnemonic has to be unique
        // within its own menu and does not depend on case.
        QSet<QChar> letters;
        for (QAction* a : menus[m]->menu()->actions()) {
            if (a->isSeparator())
                continue;
            entries << tzm::WithoutMnemonics(a->text());
            // Each entry is reachable by its own letter within its menu.
            const int mark = a->text().indexOf('&');
            // Has to stop the test: without a mark the index is -1, and the next line would take
            // the first letter as the mnemonic.
            ASSERT_GE(mark, 0) << a->text().toStdString();
            // The letter after the mark is the mnemonic: "&Quit" gives mark 0 and letter q.
            const QChar letter = a->text().at(mark + 1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << a->text().toStdString();
            letters.insert(letter);
        }
        EXPECT_EQ(entries, expected[m].entries);
    }
    // Menu 3 is Help. value(0) gives null on an empty list instead of reading past its end, so the
    // comparison simply fails.
    EXPECT_EQ(menus[3]->menu()->actions().value(0), form->About1);

    // The entries show the keys that do what they do.
    const std::pair<const char*, QKeySequence> shortcuts[] = {
        {"Refresh1", QKeySequence(Qt::Key_F5)}, {"Quit1", QKeySequence(Qt::CTRL | Qt::Key_Q)}};
    for (const auto& [name, keys] : shortcuts) {
        // Found by object name, which stays the same when the visible text or its mnemonic
        // changes.
        const auto* action = form->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->shortcut(), keys) << name;
    }
}

TEST_F(MainWindowTest, RefreshAndQuitEntriesGoTheWayOfTheButtonAndTheWindow)
{
    auto end = EndWindowFirst();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QSignalSpy refreshClicked(form->Button4, &QPushButton::clicked);
    form->findChild<QAction*>(QStringLiteral("Refresh1"))->trigger();
    // The menu entry works through the button itself, so the button's clicked signal shows that it
    // fired.
    EXPECT_EQ(refreshClicked.count(), 1);
    // Waits for the controls as well as the listing, because they come back later than the logged
    // call. Going on earlier would mix this refresh with the next step.
    EXPECT_TRUE(WaitUntil([&] { return log.Count("listing") == 1 && ControlsEnabled(); }));
    // A pending action holds the entry off like the button.
    form->DisableControlsButtonClick();
    form->findChild<QAction*>(QStringLiteral("Refresh1"))->trigger();
    form->EnableControlsButtonClick();
    // Still 1 from the first trigger: the second one met a disabled button and was ignored.
    EXPECT_EQ(refreshClicked.count(), 1);

    form->findChild<QAction*>(QStringLiteral("Quit1"))->trigger();
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
}

TEST_F(MainWindowTest, TheTrayMenuShowsRefreshesAndQuits)
{
    auto end = EndWindowFirst();
    tzm::SnipeNotifier notifier(*form, QDBusConnection(QStringLiteral("tzm-no-bus")));
    // Made whether or not the desktop has a tray, so that it is there when one comes.
    QMenu* menu = notifier.TrayMenu();
    ASSERT_TRUE(menu != nullptr);
    // Tray() is null on a desktop without a tray, so the link between icon and menu is checked
    // just where there is an icon.
    if (notifier.Tray() != nullptr) {
        EXPECT_EQ(notifier.Tray()->contextMenu(), menu);
    }
    QStringList entries;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator())
            entries << tzm::WithoutMnemonics(a->text());
    }
    EXPECT_EQ(entries, QStringList({"Show", "Refresh Tovak Status", "Quit"}));
    const auto entry = [menu](const QString& text) -> QAction* {
        for (QAction* a : menu->actions()) {
            if (tzm::WithoutMnemonics(a->text()) == text)
                return a;
        }
        return nullptr;
    };

    // The form has not been shown in this test, which makes the Show entry's effect visible.
    ASSERT_FALSE(form->isVisible());
    entry("Show")->trigger();
    EXPECT_TRUE(WaitUntil([&] { return form->isVisible(); }));
    QSignalSpy refreshClicked(form->Button4, &QPushButton::clicked);
    entry("Refresh Tovak Status")->trigger();
    EXPECT_EQ(refreshClicked.count(), 1);
    EXPECT_TRUE(WaitUntil([&] { return log.Count("listing") == 1 && ControlsEnabled(); }));
    entry("Quit")->trigger();
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
}

// Total width of the columns, which the tests compare with the grid's width less 12.
int ColumnSum(const QTableView* view)
{
    int sum = 0;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        sum += view->columnWidth(c);
    return sum;
}

// What a usual text needs in the grid: its width in the grid's font, 2 pixels in from the left.
int Needs(const QWidget* view, const char* text)
{
    return view->fontMetrics().horizontalAdvance(QString::fromLatin1(text)) + 2;
}

TEST_F(MainWindowTest, ResizeRecomputesGridFromOuterSize)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->resize(1200, 700);
    QCoreApplication::processEvents();
    // The grid is laid out from the outer size, frame included. If the platform adds no frame,
    // 1200 by 700 gives a grid 1180 wide and 700 - 64 - 75 = 561 high, with columns adding up to
    // 1168.
    const QRect outer = form->frameGeometry();
    const QTableView* grid = form->StringGrid1;
    EXPECT_EQ(grid->x(), 5);
    EXPECT_EQ(grid->width(), outer.width() - 20);
    EXPECT_EQ(grid->height(), outer.height() - 64 - 75);
    // Wider than designed: the statuses show in full, and Title takes the rest of the width.
    EXPECT_GE(grid->columnWidth(7), Needs(grid, "CANCELLED - LISTING ENDED"));
    EXPECT_GE(grid->columnWidth(8), Needs(grid, "NOT NEEDED - WON ON MAIN"));
    EXPECT_GE(grid->columnWidth(2), Needs(grid, "Group 3 (left to win 1)"));
    EXPECT_EQ(ColumnSum(grid), grid->width() - 12);
    // 918 - 712 is 206, the width Title has in the designed window, so this checks that Title
    // grew.
    EXPECT_GT(grid->columnWidth(1), 918 - 712);

    // A grid moved down for comments keeps its top through later resizes.
    state.CommentsEnabled = true;
    // Called after the flag is set, and the grid then has its tenth column. Without a frame the
    // next resize gives a height of 600 - 88 - 75 = 437.
    form->SetGridTop(88);
    form->resize(1000, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->y(), 88);
    EXPECT_EQ(grid->height(), form->frameGeometry().height() - 88 - 75);
    EXPECT_EQ(form->Grid().columnCount(), 10);
    EXPECT_EQ(form->Grid().headerData(9, Qt::Horizontal, Qt::DisplayRole).toString(), "Comment");
    // 90 and 100 are the widths these columns have in the designed window with comments on; extra
    // room must not shrink them.
    EXPECT_GE(grid->columnWidth(7), 90);
    EXPECT_GE(grid->columnWidth(9), 100);
    EXPECT_EQ(ColumnSum(grid), grid->width() - 12);
}

// Drags the right edge of a column's header by dx, as the user does.
void DragColumnEdge(QTableView* grid, int column, int dx)
{
    QHeaderView* header = grid->horizontalHeader();
    QWidget* viewport = header->viewport();
    // Aims at the last pixel of the section, half way down the header, in viewport coordinates;
    // that is inside the strip where the header takes a press as a resize.
    const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                      header->height() / 2);
    // Events go straight to the viewport, where a header handles its mouse input. sendEvent is
    // synchronous, so the column has its new width when the helper returns.
    auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButton button,
                           Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    // A move names no button of its own and carries the held one in buttons. A drag of 60 is sent
    // as a step to 30 and a step to 60.
    send(QEvent::MouseMove, edge + QPoint(dx / 2, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, edge + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, edge + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
}

TEST_F(MainWindowTest, ColumnsAreAsDesignedAtTheDefaultSizeAndShareExtraWidth)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTableView* grid = form->StringGrid1;
    auto widths = [grid] {
        std::vector<int> all;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            all.push_back(grid->columnWidth(c));
        return all;
    };
    // The designed window: a 918-pixel grid and the designed widths.
    ASSERT_EQ(grid->width(), 918);
    // These add up to 906, the 918-pixel grid less 12.
    EXPECT_EQ(widths(), (std::vector<int>{80, 206, 80, 50, 50, 50, 110, 140, 140}));

    // With comments, extra width goes two parts to Title for one to Comment.
    state.CommentsEnabled = true;
    form->SetGridTop(88);
    const std::vector<int> designed = widths();
    // Still 906 in total: the two status columns give up 50 pixels each, and those 100 become the
    // Comment column.
    EXPECT_EQ(designed, (std::vector<int>{80, 206, 80, 50, 50, 50, 110, 90, 90, 100}));
    form->resize(1600, 600);
    QCoreApplication::processEvents();
    const std::vector<int> wide = widths();
    int fixedGrowth = 0;
    // The other columns may widen to fit their texts first, so what they took is left out of the
    // share.
    for (int c : {0, 2, 3, 4, 5, 6, 7, 8})
        fixedGrowth += wide[c] - designed[c];
    // Without a frame the grid is 1580 wide, 662 more than designed. If the fixed columns took 62
    // of that, 600 remain: 400 for Title and 200 for Comment. The tolerance of 1 allows for
    // integer division.
    const int extra = grid->width() - 918 - fixedGrowth;
    EXPECT_NEAR(wide[1] - designed[1], extra * 2 / 3, 1);
    EXPECT_NEAR(wide[9] - designed[9], extra / 3, 1);
    EXPECT_EQ(ColumnSum(grid), grid->width() - 12);
}

TEST_F(MainWindowTest, WidthsTheUserSetStayThroughResizes)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTableView* grid = form->StringGrid1;
    const int statusBefore = grid->columnWidth(7);
    DragColumnEdge(grid, 7, 60);
    const int userWidth = grid->columnWidth(7);
    // Makes sure the drag really took hold; otherwise the loop below would compare an automatic
    // width.
    ASSERT_EQ(userWidth, statusBefore + 60);

    // The middle size is narrower than the designed window, so the user's width is tested when
    // space is short as well as when there is plenty.
    for (QSize size : {QSize(1400, 700), QSize(700, 500), QSize(1100, 600)}) {
        form->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(grid->columnWidth(7), userWidth) << size.width();
    }
    // Wide enough for everything, the title takes up what the user's column left.
    EXPECT_EQ(ColumnSum(grid), grid->width() - 12);
    // A column the program sizes itself (as the settings do for comments) is not the user's.
    grid->setColumnWidth(8, 33);
    form->resize(1200, 600);
    QCoreApplication::processEvents();
    EXPECT_NE(grid->columnWidth(8), 33);
}

TEST_F(MainWindowTest, DisableAndEnableActOnTheirSetsWithAndWithoutMirror)
{
    QWidget* inputs[] = {form->Edit1,     form->Edit2,     form->Edit3,   form->ComboBox1,
                         form->ComboBox2, form->ComboBox3, form->Button1, form->Button4,
                         form->Button6,   form->Button8,   form->Label1,  form->Label2,
                         form->Label3,    form->Label4,    form->Label5};
    for (bool mirror : {false, true}) {
        state.MirrorEnabled = mirror;
        form->DisableControlsButtonClick();
        for (QWidget* w : inputs)
            EXPECT_FALSE(w->isEnabled());
        // The grid, the menu bar and the purge entry are outside the disabled set and stay usable
        // while an action is pending.
        EXPECT_TRUE(form->StringGrid1->isEnabled());
        EXPECT_TRUE(form->menuBar()->isEnabled());
        EXPECT_TRUE(form->PurgeCompletedAuctions1->isEnabled());

        form->EnableControlsButtonClick();
        for (QWidget* w : inputs) {
            // The mirror's combo box and label come back just when the mirror is on; the other
            // inputs come back in both passes.
            const bool mirrorOnly = w == form->ComboBox3 || w == form->Label4;
            EXPECT_EQ(w->isEnabled(), !mirrorOnly || mirror) << "mirror " << mirror;
        }
    }
}

TEST_F(MainWindowTest, GroupSelectorRuleForMirrorOffset)
{
    struct Case {
        bool mirror;
        int group;
        bool expectEnabled;
    };
    const Case cases[] = {{true, 0, true}, {true, 3, false}, {false, 0, false}, {false, 2, false}};
    for (const auto& c : cases) {
        state.MirrorEnabled = c.mirror;
        form->ComboBox1->setCurrentIndex(c.group);
        // Called directly because a change of the mirror flag sends no signal, and in the first
        // case the index is already 0.
        form->ComboBox1Change();
        EXPECT_EQ(form->ComboBox3->isEnabled(), c.expectEnabled) << c.mirror << "/" << c.group;
    }
    // Enabling after an action does not repeat the group test.
    state.MirrorEnabled = true;
    form->ComboBox1->setCurrentIndex(4);
    form->ComboBox1Change();
    form->EnableControlsButtonClick();
    // Group 4 had switched the mirror offset off, yet enabling turns it on again because that step
    // looks at the mirror flag alone.
    EXPECT_TRUE(form->ComboBox3->isEnabled());
}

TEST_F(MainWindowTest, AddDisablesAtOnceRunsAndEnablesAgain)
{
    // Starts at -1, a value the flag does not take here, so a stub that did not run cannot pass
    // for one that saw 0 or 1.
    std::atomic<int> flagDuringAdd{-1};
    tzm::test::OverrideOperation(*form, tzm::test::Op::Add, [&] {
        flagDuringAdd = state.AddRequested.load();
        log.Add("add");
    });
    form->Button1Click();
    // The worker gives the controls back through this thread, which has not looked yet.
    EXPECT_FALSE(ControlsEnabled());
    // Both conditions are needed: the flag is cleared by the worker, while the controls come back
    // later through the GUI thread.
    ASSERT_TRUE(WaitUntil([&] { return state.AddRequested.load() == 0 && ControlsEnabled(); }));
    EXPECT_EQ(log.Calls(), std::vector<std::string>({"add"}));
    EXPECT_EQ(flagDuringAdd.load(), 1);
}

TEST_F(MainWindowTest, AddFlagIsClearedEvenWhenTheAddEndsEarly)
{
    // An add whose connection fails returns before clearing its flag; the worker must not loop.
    std::atomic<int> runs{0};
    const auto endWindowFirst = EndWindowFirst();
    // This stub leaves AddRequested alone, so the flag can reach 0 just by the worker's own doing.
    // Left at 1, it would start the add again at the next poll.
    tzm::test::OverrideOperation(*form, tzm::test::Op::Add, [&] { ++runs; });
    form->Button1Click();
    ASSERT_TRUE(WaitUntil([&] { return state.AddRequested.load() == 0 && ControlsEnabled(); }));
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(MainWindowTest, ActionUnderWayFollowsTheUsersActionOnTheGuiThread)
{
    const auto endWindowFirst = EndWindowFirst();
    std::vector<bool> changes;
    // With the form as context object, Qt runs the lambda in the form's thread, so changes needs
    // no lock.
    QObject::connect(form.get(), &tzm::TForm1::actionUnderWayChanged, form.get(),
                     [&](bool underWay) {
                         EXPECT_TRUE(tzm::IsGuiThread());
                         changes.push_back(underWay);
                     });
    tzm::test::OverrideOperation(*form, tzm::test::Op::Add, [&] {
        // Seen by the notifier while the add runs.
        EXPECT_TRUE(form->ActionUnderWay());
    });
    EXPECT_FALSE(form->ActionUnderWay());
    form->Button1Click();
    // True as soon as the click returns, before the worker has to have noticed the request.
    EXPECT_TRUE(form->ActionUnderWay());
    ASSERT_TRUE(WaitUntil([&] { return state.AddRequested.load() == 0 && ControlsEnabled(); }));
    EXPECT_FALSE(form->ActionUnderWay());
    EXPECT_EQ(changes, std::vector<bool>({true, false}));
}

TEST_F(MainWindowTest, RefreshRunsListingThenPricePassBeforeClearing)
{
    std::atomic<int> flagDuringPass{-1};
    const auto endWindowFirst = EndWindowFirst();
    // Replaces the default stub to read the flag during the pass. It has to be 1 still, since the
    // refresh is not over until the prices are in.
    tzm::test::OverrideOperation(*form, tzm::test::Op::PricePass, [&] {
        flagDuringPass = state.RefreshRequested.load();
        log.Add("prices");
    });
    form->Button4Click();
    EXPECT_FALSE(ControlsEnabled());
    ASSERT_TRUE(WaitUntil([&] { return state.RefreshRequested.load() == 0 && ControlsEnabled(); }));
    EXPECT_EQ(log.Calls(), std::vector<std::string>({"listing", "prices"}));
    EXPECT_EQ(flagDuringPass.load(), 1);
}

TEST_F(MainWindowTest, DeletePurgeAndEditPendingTogetherRunInOrderInOnePass)
{
    // Sets the flags directly, past the click handlers, so no questions are asked and no controls
    // are disabled.
    state.DeleteRequested = 1;
    state.PurgeRequested = 1;
    state.EditRequested = 1;
    ASSERT_TRUE(WaitUntil([&] {
        return state.DeleteRequested == 0 && state.PurgeRequested == 0 && state.EditRequested == 0;
    }));
    // What the edit itself runs is the edit sequence's (SnipeOperationsTest).
    EXPECT_EQ(log.Calls(),
              std::vector<std::string>({"delete", "listing", "purge", "listing", "edit"}));
}

TEST_F(MainWindowTest, RepeatedRequestDuringTheActionIsAbsorbed)
{
    Gate gate;
    const auto endWindowFirst = EndWindowFirst();
    tzm::test::OverrideOperation(*form, tzm::test::Op::Listing, [&] {
        // Logged before blocking, so the call is already counted when the gate reports that it was
        // entered.
        log.Add("listing");
        gate.Wait();
    });
    form->Button4Click();
    ASSERT_TRUE(WaitUntil([&] { return gate.Entered(); }));
    // Calls the handler directly, since the button itself is disabled by now. The login is
    // unchanged, so the running refresh serves this request too;
    // ALoginDuringARefreshGetsItsOwnRefresh covers the other case.
    form->Button4Click(); // while the refresh runs
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return state.RefreshRequested.load() == 0 && ControlsEnabled(); }));
    EXPECT_EQ(log.Count("listing"), 1u);
}

TEST_F(MainWindowTest, PendingRefreshHoldsOffThePriceTimer)
{
    Gate gate;
    std::atomic<bool> passWhileRefreshPending{false};
    std::atomic<int> timerPasses{0};
    // Tells the two sources of price passes apart. The refresh runs its own pass on the thread
    // that ran the listing, and that one must not count as the timer's.
    std::atomic<std::thread::id> listingThread{};
    const auto endWindowFirst = EndWindowFirst();
    tzm::test::OverrideOperation(*form, tzm::test::Op::Listing, [&] {
        listingThread = std::this_thread::get_id();
        gate.Wait();
    });
    tzm::test::OverrideOperation(*form, tzm::test::Op::PricePass, [&] {
        if (std::this_thread::get_id() != listingThread.load()) {
            ++timerPasses;
            if (state.RefreshRequested.load() == 1)
                passWhileRefreshPending = true;
        }
    });
    form->Button4Click();
    ASSERT_TRUE(WaitUntil([&] { return gate.Entered(); }));
    state.RefreshIntervalSeconds = 0; // continuous: the timer would pass back to back
    // The timer checks every interval + 1 seconds while the refresh is pending; give it several
    // rounds.
    WaitUntil([&] { return passWhileRefreshPending.load(); }, 2500ms);
    EXPECT_FALSE(passWhileRefreshPending.load());
    gate.Open();
    // Once the refresh is done, the continuous timer passes again.
    ASSERT_TRUE(WaitUntil([&] { return timerPasses.load() >= 3; }));
    EXPECT_FALSE(passWhileRefreshPending.load());
}

TEST_F(MainWindowTest, IntervalChangeTakesEffectDuringAWait)
{
    std::atomic<int> passes{0};
    const auto endWindowFirst = EndWindowFirst();
    tzm::test::OverrideOperation(*form, tzm::test::Op::PricePass, [&] { ++passes; });
    // The timer is in an hour-long wait; a shorter interval ends it after the step under way.
    state.RefreshIntervalSeconds = 1;
    // Two passes rather than one: the first shows that the long wait was cut short, the second
    // that the new interval is being used.
    ASSERT_TRUE(WaitUntil([&] { return passes.load() >= 2; }, 5000ms));
}

TEST_F(MainWindowTest, ClosingWhileAsleepEndsEveryWorkerAtOnceAndDropsPendingActions)
{
    // Every operation notes whether its workers were still running when it began: one that
    // begins after the close is a pending action the close should have dropped.
    std::atomic<int> startedAfterClose{0};
    std::atomic<int> startedBefore{0};
    const auto endWindowFirst = EndWindowFirst();
    auto note = [&](const char* name) {
        const bool open = form->IdThreadComponent2.Active() && form->IdThreadComponent3.Active() &&
                          form->IdThreadComponent4.Active();
        (open ? startedBefore : startedAfterClose)++;
        log.Add(name);
    };
    using Op = tzm::test::Op;
    for (const auto& [op, name] : {std::pair{Op::Add, "add"}, std::pair{Op::Listing, "listing"},
                                   std::pair{Op::Delete, "delete"}, std::pair{Op::Purge, "purge"},
                                   std::pair{Op::Edit, "edit"}})
        tzm::test::OverrideOperation(*form, op, [&note, n = name] { note(n); });

    // The workers are asleep between their polls: the actions are pending when the close comes.
    state.AddRequested = 1;
    state.RefreshRequested = 1;
    state.DeleteRequested = 1;
    state.PurgeRequested = 1;
    state.EditRequested = 1;
    QElapsedTimer timer;
    timer.start();
    form->FormClose();
    // One worker is in an hour-long wait and others are between polls, so closing this fast means
    // the sleeps are interrupted rather than waited out.
    EXPECT_LT(timer.elapsed(), 1000);
    for (tzm::ThreadComponent* w :
         {&form->IdThreadComponent1, &form->IdThreadComponent2, &form->IdThreadComponent3,
          &form->IdThreadComponent4, &form->IdThreadComponent5}) {
        EXPECT_FALSE(w->Active());
        // Active turns false when the close begins, while Running stays true until the thread has
        // ended. Both are checked because the close has to wait for the threads too.
        EXPECT_FALSE(w->Running());
    }
    // Destroyed before the counters and the log are judged, so no worker is left to change them.
    form.reset();
    EXPECT_EQ(startedAfterClose.load(), 0) << ::testing::PrintToString(log.Calls());
    // Only a worker that happened to wake in the instant before the close may have run its
    // action; then it began while the workers were open.
    if (startedBefore.load() == 0) {
        EXPECT_TRUE(log.Calls().empty());
    }
}

// ---- the selection and the confirmations ----------------------------------------------------

tzm::ListingResult Listing(const std::vector<std::string>& ids)
{
    tzm::ListingResult listing;
    for (const std::string& id : ids) {
        // Title and comment are built from the id, so a question or hint shows which row it came
        // from. The reference is used within this round alone, as the next emplace_back may move
        // the rows.
        tzm::SnipeRow& row = listing.rows.emplace_back();
        row.itemId = id;
        row.title = "Title of " + id;
        row.group = "Not grouped";
        row.comment = "comment of " + id;
    }
    return listing;
}

QString SelectedId(tzm::TForm1& form)
{
    // Cell 0 holds the item id. With nothing selected the result is an empty string.
    const auto chosen = form.SelectedSnipe();
    return chosen ? chosen->row.cells[0] : QString();
}

TEST_F(MainWindowTest, SelectionFollowsTheItemIdAcrossListings)
{
    std::uint64_t lease = 0;
    auto show = [&](const std::vector<std::string>& ids) {
        // Each call passes a higher number than the last, so the listing counts as newer and is
        // not dropped.
        return form->ShowListing(Listing(ids), true, ++lease, state.loginNumber());
    };
    ASSERT_TRUE(show({"a", "b", "c", "d"}));
    // Rows count from 1 below the header, so row 2 is the second id, "b".
    form->SelectGridRow(2);
    form->StringGrid1Click();
    EXPECT_EQ(SelectedId(*form), "b");
    EXPECT_EQ(form->GridHintText(), "comment of b");

    // "a" is gone and "x" comes before "b": the selection moves with "b".
    ASSERT_TRUE(show({"x", "y", "b", "c"}));
    // "b" is now third in the list, so the selected row moves from 2 to 3.
    EXPECT_EQ(form->SelectedGridRow(), 3);
    EXPECT_EQ(SelectedId(*form), "b");
    EXPECT_EQ(form->GridHintText(), "comment of b");

    // "b" is gone: nothing is selected, not the row that moved into its place.
    ASSERT_TRUE(show({"x", "c", "d"}));
    // Row 0 is the header's and stands for no selection.
    EXPECT_EQ(form->SelectedGridRow(), 0);
    EXPECT_FALSE(form->SelectedSnipe());
    EXPECT_EQ(form->GridHintText(), "");
    // Without a selection the handler stops before it asks or sets the flag, and says why in the
    // status bar.
    form->Button6Click();
    EXPECT_EQ(state.DeleteRequested.load(), 0);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(form->StatusText(1), "Nothing was deleted: select the snipe to delete first.");
    EXPECT_TRUE(ControlsEnabled());
}

TEST_F(MainWindowTest, OlderOrOtherLoginListingsAreDropped)
{
    const std::uint64_t login = state.loginNumber();
    ASSERT_TRUE(form->ShowListing(Listing({"new"}), false, 5, login));
    // 4 is lower than the 5 already shown, so this listing is taken as out of date although its
    // login is right.
    EXPECT_FALSE(form->ShowListing(Listing({"old"}), false, 4, login));
    EXPECT_EQ(form->Grid().Cell(1, 0), "new");
    form->LogIn({"other", "secret"});
    EXPECT_EQ(form->Grid().Cell(1, 0), "");
    // 6 is newer than 5, but login was read before LogIn changed the number, so the listing
    // belongs to the previous account.
    EXPECT_FALSE(form->ShowListing(Listing({"late"}), false, 6, login));
    EXPECT_EQ(form->Grid().Cell(1, 0), "");
    EXPECT_TRUE(form->ShowListing(Listing({"mine"}), false, 7, state.loginNumber()));
    EXPECT_EQ(form->Grid().Cell(1, 0), "mine");
    EXPECT_EQ(form->ShownLogin(), state.loginNumber());
}

TEST_F(MainWindowTest, DeleteAsksNamingTheSnipeAndCancelSendsNothing)
{
    ASSERT_TRUE(form->ShowListing(Listing({"254612345001", "254612345002"}), false, 1,
                                  state.loginNumber()));
    form->SelectGridRow(2);
    confirm = false;
    form->Button6Click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].actionButton, "Delete");
    EXPECT_NE(questions[0].text.find("254612345002"), std::string::npos) << questions[0].text;
    EXPECT_NE(questions[0].text.find("Title of 254612345002"), std::string::npos);
    // The other row's id must not appear: the question names just the selected snipe.
    EXPECT_EQ(questions[0].text.find("254612345001"), std::string::npos);
    EXPECT_EQ(state.DeleteRequested.load(), 0);
    EXPECT_TRUE(ControlsEnabled());

    confirm = true;
    const auto endWindowFirst = EndWindowFirst();
    form->Button6Click();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(ControlsEnabled());
    ASSERT_TRUE(WaitUntil([&] { return state.DeleteRequested.load() == 0 && ControlsEnabled(); }));
    EXPECT_EQ(log.Calls(), std::vector<std::string>({"delete", "listing"}));
    // The stubbed delete did not take the chosen snipe, so it is still held here and shows which
    // row the click picked.
    EXPECT_EQ(form->TakeChosenSnipe().row.cells[0], "254612345002");
}

TEST_F(MainWindowTest, PurgeAsksWhatItRemoves)
{
    confirm = false;
    form->PurgeCompletedAuctions1Click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].actionButton, "Purge");
    EXPECT_NE(questions[0].text.find("ended"), std::string::npos) << questions[0].text;
    EXPECT_EQ(state.PurgeRequested.load(), 0);
    EXPECT_TRUE(ControlsEnabled());

    confirm = true;
    form->PurgeCompletedAuctions1Click();
    EXPECT_EQ(questions.size(), 2u);
    // Same path as a delete: the flag drops and the controls return after the purge and the
    // listing that follows it.
    ASSERT_TRUE(WaitUntil([&] { return state.PurgeRequested.load() == 0 && ControlsEnabled(); }));
    EXPECT_EQ(log.Calls(), std::vector<std::string>({"purge", "listing"}));
}

TEST_F(MainWindowTest, EditWithNothingSelectedSaysSo)
{
    // The grid's one empty row holds no snipe, selected or not.
    form->SelectGridRow(1);
    form->Button8Click();
    EXPECT_EQ(form->StatusText(1), "Nothing to edit: select the snipe to edit first.");
    form->Button6Click();
    EXPECT_EQ(form->StatusText(1), "Nothing was deleted: select the snipe to delete first.");
    // Both handlers gave up before asking, so the user is not asked to confirm an action that has
    // no target.
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(state.DeleteRequested.load(), 0);
}

TEST_F(MainWindowTest, ALoginDuringARefreshGetsItsOwnRefresh)
{
    Gate gate;
    std::atomic<int> listings{0};
    const auto endWindowFirst = EndWindowFirst();
    tzm::test::OverrideOperation(*form, tzm::test::Op::Listing, [&] {
        // Holds just the first listing, the old account's; the second one runs through without
        // waiting.
        if (++listings == 1)
            gate.Wait();
    });
    form->Button4Click();
    ASSERT_TRUE(WaitUntil([&] { return gate.Entered(); }));
    // The credentials dialog's OK, while the old account's refresh runs.
    form->LogIn({"new", "login"});
    // The flag is still 1, but the login has changed since the running refresh began, so this
    // request is not absorbed and a second listing follows.
    form->Button4Click();
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return state.RefreshRequested.load() == 0 && ControlsEnabled(); }));
    EXPECT_EQ(listings.load(), 2);
}

TEST_F(MainWindowTest, ClosingWhileBusyLetsTheActionFinish)
{
    Gate gate;
    std::atomic<bool> finished{false};
    tzm::test::OverrideOperation(*form, tzm::test::Op::Purge, [&] {
        gate.Wait();
        finished = true;
    });
    form->PurgeCompletedAuctions1Click();
    ASSERT_TRUE(WaitUntil([&] { return gate.Entered(); }));
    // The action ends only once the close is under way.
    std::thread opener([&] {
        // Active turning false is the sign that the close has begun, so the purge is certain to be
        // still under way at that moment.
        while (form->IdThreadComponent4.Active())
            std::this_thread::yield();
        gate.Open();
    });
    form->FormClose();
    opener.join();
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(form->IdThreadComponent4.Running());
    // The purge's own listing still ran before the worker ended.
    EXPECT_EQ(log.Calls(), std::vector<std::string>({"listing"}));
}

} // namespace
