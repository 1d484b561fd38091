#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestUtil.h"
#include "service/AppState.h"
#include "app/Unit1.h"
#include "platform/GuiThread.h"

using namespace std::chrono_literals;
using tzm::test::WaitUntil;

namespace {

// Records the order in which the workers call the operations.
class CallLog {
public:
    void Add(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(name);
    }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::size_t Count(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::count(m_calls.begin(), m_calls.end(), name);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Holds a worker inside an operation until the test lets it go.
class Gate {
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_cv.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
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

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tzm::ResetGuiShutdown();
        state.RefreshIntervalSeconds = 3600; // keep the price timer quiet unless a test wants it
        form = std::make_unique<tzm::TForm1>(state, tzm::Endpoints{});
        using Op = tzm::TForm1::Operation;
        const std::pair<Op, const char*> ops[] = {
            {Op::PricePass, "prices"}, {Op::Listing, "listing"}, {Op::Delete, "delete"},
            {Op::Settings, "settings"}, {Op::Add, "add"},        {Op::Purge, "purge"},
            {Op::Edit, "edit"}};
        for (const auto& [op, name] : ops)
            form->SetOperationOverride(op, [this, n = std::string(name)] { log.Add(n); });
    }
    void TearDown() override { form.reset(); }

    // Overrides capture a test's locals: the workers must be gone before those locals are, even
    // when an assertion ends the test early.
    auto EndWindowFirst()
    {
        return qScopeGuard([this] { form.reset(); });
    }

    bool ControlsEnabled() const { return form->Button1->isEnabled() && form->Edit1->isEnabled(); }

    tzm::AppState state;
    std::unique_ptr<tzm::TForm1> form;
    CallLog log;
};

TEST_F(MainWindowTest, WindowHasCaptionClientAreaAndControls)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->windowTitle().toStdString(), "Tovak Zeradad Manager");
    EXPECT_EQ(form->centralWidget()->width(), 934);
    EXPECT_EQ(form->centralWidget()->height() + form->statusBar()->height(), 487);

    struct Expected {
        QWidget* widget;
        QRect geometry;
        QString text;
    };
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
        EXPECT_EQ(c.widget->geometry(), c.geometry) << c.widget->metaObject()->className() << " " << c.text.toStdString();
        QString text;
        if (auto* l = qobject_cast<QLabel*>(c.widget))
            text = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(c.widget))
            text = e->text();
        else if (auto* b = qobject_cast<QPushButton*>(c.widget))
            text = b->text();
        else if (auto* cb = qobject_cast<QComboBox*>(c.widget))
            text = cb->currentText();
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(form->ComboBox1->count(), 11);
    EXPECT_EQ(form->ComboBox1->itemText(10), "Group 10");
    EXPECT_EQ(form->ComboBox2->count(), 6);
    EXPECT_EQ(form->ComboBox2->currentIndex(), -1);
    EXPECT_EQ(form->ComboBox3->itemText(5), "15");
    EXPECT_TRUE(form->Label5->isHidden());
    EXPECT_TRUE(form->Edit3->isHidden());
    EXPECT_EQ(form->Grid().columnCount(), 9);
    EXPECT_EQ(form->Grid().rowCount(), 1); // the header plus one empty row

    // Tab order: the input row, the buttons, the grid, the comment.
    QWidget* expectedOrder[] = {form->Edit1, form->Edit2, form->ComboBox1, form->ComboBox2, form->ComboBox3,
                                form->Button1, form->Button8, form->Button6, form->Button4, form->StringGrid1,
                                form->Edit3};
    const QSet<QWidget*> tabStops(std::begin(expectedOrder), std::end(expectedOrder));
    std::vector<QWidget*> chain;
    QWidget* w = expectedOrder[0];
    do {
        if (tabStops.contains(w))
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != expectedOrder[0] && chain.size() < std::size(expectedOrder));
    EXPECT_EQ(chain, std::vector<QWidget*>(std::begin(expectedOrder), std::end(expectedOrder)));

    for (QPushButton* hidden : {form->Button2, form->Button3, form->Button5, form->Button7, form->Button9,
                                form->Button10, form->DisableControlsButton, form->EnableControlsButton}) {
        EXPECT_TRUE(hidden->isHidden());
        EXPECT_EQ(hidden->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(MainWindowTest, MenuHasEveryEntryInOrder)
{
    const auto menus = form->menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), "Settings");
    EXPECT_EQ(menus[1]->text(), "Tools");
    EXPECT_EQ(menus[2]->text(), "About");
    EXPECT_EQ(menus[2]->menu(), nullptr);
    QStringList settings, tools;
    for (QAction* a : form->Settings1->actions())
        settings << a->text();
    for (QAction* a : form->ools1->actions())
        tools << a->text();
    EXPECT_EQ(settings, QStringList({"Username and Password", "Preferences"}));
    EXPECT_EQ(tools, QStringList({"Purge Completed Auctions", "Upload Tool", "Import eBay Watchlist",
                                  "Import Tovak Watchlist", "Activity log"}));
}

TEST_F(MainWindowTest, ResizeRecomputesGridFromOuterSize)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->resize(1200, 700);
    QCoreApplication::processEvents();
    const QRect outer = form->frameGeometry();
    EXPECT_EQ(form->StringGrid1->x(), 5);
    EXPECT_EQ(form->StringGrid1->width(), outer.width() - 20);
    EXPECT_EQ(form->StringGrid1->height(), outer.height() - 64 - 75);
    EXPECT_EQ(form->StringGrid1->columnWidth(1), form->StringGrid1->width() - 712);

    // A grid moved down for comments keeps its top through later resizes.
    state.CommentsEnabled = true;
    form->SetGridTop(88);
    form->resize(1000, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StringGrid1->y(), 88);
    EXPECT_EQ(form->StringGrid1->height(), form->frameGeometry().height() - 88 - 75);
    EXPECT_EQ(form->Grid().columnCount(), 10);
    EXPECT_EQ(form->Grid().headerData(9, Qt::Horizontal, Qt::DisplayRole).toString(), "Comment");
    EXPECT_EQ(form->StringGrid1->columnWidth(7), 90);
    EXPECT_EQ(form->StringGrid1->columnWidth(9), 100);
}

TEST_F(MainWindowTest, DisableAndEnableActOnTheirSetsWithAndWithoutMirror)
{
    QWidget* inputs[] = {form->Edit1,   form->Edit2,   form->Edit3,   form->ComboBox1, form->ComboBox2,
                         form->ComboBox3, form->Button1, form->Button4, form->Button6, form->Button8,
                         form->Label1,  form->Label2,  form->Label3,  form->Label4,    form->Label5};
    for (bool mirror : {false, true}) {
        state.MirrorEnabled = mirror;
        form->DisableControlsButtonClick();
        for (QWidget* w : inputs)
            EXPECT_FALSE(w->isEnabled());
        EXPECT_TRUE(form->StringGrid1->isEnabled());
        EXPECT_TRUE(form->menuBar()->isEnabled());
        EXPECT_TRUE(form->PurgeCompletedAuctions1->isEnabled());

        form->EnableControlsButtonClick();
        for (QWidget* w : inputs) {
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
        form->ComboBox1Change();
        EXPECT_EQ(form->ComboBox3->isEnabled(), c.expectEnabled) << c.mirror << "/" << c.group;
    }
    // Enabling after an action does not repeat the group test.
    state.MirrorEnabled = true;
    form->ComboBox1->setCurrentIndex(4);
    form->ComboBox1Change();
    form->EnableControlsButtonClick();
    EXPECT_TRUE(form->ComboBox3->isEnabled());
}

TEST_F(MainWindowTest, AddDisablesAtOnceRunsAndEnablesAgain)
{
    form->Button1Click();
    EXPECT_EQ(state.AddRequested.load(), 1);
    EXPECT_FALSE(ControlsEnabled());
    ASSERT_TRUE(WaitUntil([&] { return state.AddRequested.load() == 0 && ControlsEnabled(); }));
    EXPECT_EQ(log.Calls(), std::vector<std::string>({"add"}));
}

TEST_F(MainWindowTest, AddFlagIsClearedEvenWhenTheAddEndsEarly)
{
    // An add whose connection fails returns before clearing its flag; the worker must not loop.
    std::atomic<int> runs{0};
    const auto endWindowFirst = EndWindowFirst();
    form->SetOperationOverride(tzm::TForm1::Operation::Add, [&] { ++runs; });
    form->Button1Click();
    ASSERT_TRUE(WaitUntil([&] { return state.AddRequested.load() == 0 && ControlsEnabled(); }));
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(MainWindowTest, RefreshRunsListingThenPricePassBeforeClearing)
{
    std::atomic<int> flagDuringPass{-1};
    const auto endWindowFirst = EndWindowFirst();
    form->SetOperationOverride(tzm::TForm1::Operation::PricePass, [&] {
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
    form->SetOperationOverride(tzm::TForm1::Operation::Listing, [&] {
        log.Add("listing");
        gate.Wait();
    });
    form->Button4Click();
    ASSERT_TRUE(WaitUntil([&] { return gate.Entered(); }));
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
    std::atomic<std::thread::id> listingThread{};
    const auto endWindowFirst = EndWindowFirst();
    form->SetOperationOverride(tzm::TForm1::Operation::Listing, [&] {
        listingThread = std::this_thread::get_id();
        gate.Wait();
    });
    form->SetOperationOverride(tzm::TForm1::Operation::PricePass, [&] {
        if (std::this_thread::get_id() != listingThread.load()) {
            ++timerPasses;
            if (state.RefreshRequested.load() == 1)
                passWhileRefreshPending = true;
        }
    });
    form->Button4Click();
    ASSERT_TRUE(WaitUntil([&] { return gate.Entered(); }));
    state.RefreshIntervalSeconds = 0; // continuous: the timer would pass back to back
    // The timer checks every interval + 1 seconds while the refresh is pending; give it several rounds.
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
    form->SetOperationOverride(tzm::TForm1::Operation::PricePass, [&] { ++passes; });
    // The timer is in an hour-long wait; a shorter interval ends it after the step under way.
    state.RefreshIntervalSeconds = 1;
    ASSERT_TRUE(WaitUntil([&] { return passes.load() >= 2; }, 5000ms));
}

TEST_F(MainWindowTest, ClosingWhileAsleepEndsEveryWorkerAtOnceAndDropsPendingActions)
{
    QElapsedTimer timer;
    timer.start();
    form->FormClose();
    EXPECT_LT(timer.elapsed(), 1000);
    for (tzm::ThreadComponent* w : {&form->IdThreadComponent1, &form->IdThreadComponent2, &form->IdThreadComponent3,
                                    &form->IdThreadComponent4, &form->IdThreadComponent5}) {
        EXPECT_FALSE(w->Active());
        EXPECT_FALSE(w->Running());
    }
    state.AddRequested = 1;
    state.DeleteRequested = 1;
    form.reset();
    EXPECT_TRUE(log.Calls().empty());
}

TEST_F(MainWindowTest, ClosingWhileBusyLetsTheActionFinish)
{
    Gate gate;
    std::atomic<bool> finished{false};
    form->SetOperationOverride(tzm::TForm1::Operation::Purge, [&] {
        gate.Wait();
        finished = true;
    });
    form->PurgeCompletedAuctions1Click();
    ASSERT_TRUE(WaitUntil([&] { return gate.Entered(); }));
    // The action ends only once the close is under way.
    std::thread opener([&] {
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
