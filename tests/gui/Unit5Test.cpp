// The price refresh interval dialog and the price timer that reads its choice.

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "GuiTestUtil.h"
#include "OperationOverrides.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "desktop/Mnemonics.h"
#include "platform/GuiThread.h"
#include "prices/Unit5.h"
#include "service/AppState.h"

using namespace std::chrono_literals;
using tzm::test::WaitUntil;

namespace
{

// Main window and interval dialog wired together by ConnectForms, with no service behind them: the
// endpoints are default constructed, and the operations these tests do not watch are replaced by
// empty ones.
class Unit5Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tzm::ResetGuiShutdown();
        state.RefreshIntervalSeconds =
            86400; // the timer stays in its wait unless a test changes it
        form = std::make_unique<tzm::TForm1>(state, tzm::Endpoints{});
        using Op = tzm::test::Op;
        for (Op op : {Op::Listing, Op::Delete, Op::Settings, Op::Add, Op::Purge, Op::Edit})
            tzm::test::OverrideOperation(*form, op, [] {});
        // The price pass is reduced to a count, so a test can see that the timer fired without any
        // prices being fetched.
        tzm::test::OverrideOperation(*form, Op::PricePass, [this] { ++passes; });
        form5 = new tzm::TForm5(*form); // a child of the main window, deleted with it
        tzm::Forms forms;
        forms.Form1 = form.get();
        forms.Form5 = form5;
        tzm::ConnectForms(forms);
    }
    // Destroys the main window, and form5 with it, while the members declared after form are still
    // alive. Left to the fixture's own destruction, passes would go first, although the price pass
    // override counts in it.
    void TearDown() override { form.reset(); }

    void Choose(int index)
    {
        // Showing the dialog puts the list back to the choice last applied, so the index has to be
        // set afterwards; set before, it would be lost.
        form5->ShowNonModal();
        form5->ComboBox1->setCurrentIndex(index);
    }
    void ClickOk() { QTest::mouseClick(form5->Button1, Qt::LeftButton); }

    // Declared before form, which works on this same object, so that it outlives the window.
    tzm::AppState state;
    std::unique_ptr<tzm::TForm1> form;
    tzm::TForm5* form5 = nullptr;
    std::atomic<int> passes{0};
};

TEST_F(Unit5Test, DialogHasCaptionSizeAndControls)
{
    EXPECT_EQ(form5->windowTitle(), "Settings");
    EXPECT_EQ(form5->size(), QSize(272, 114));
    EXPECT_FALSE(form5->isModal());
    EXPECT_EQ(tzm::WithoutMnemonics(form5->Label1->text()), "Price refresh interval: ");
    EXPECT_EQ(form5->Button1->text(), "OK");
    EXPECT_FALSE(form5->ComboBox1->isEditable());
    const QStringList expected = {"Variable (default)",
                                  "Continuous refresh",
                                  "2 seconds",
                                  "5 seconds",
                                  "15 seconds",
                                  "30 seconds",
                                  "1 minute",
                                  "5 minutes",
                                  "15 minutes",
                                  "1 hour",
                                  "1 day"};
    QStringList items;
    for (int i = 0; i < form5->ComboBox1->count(); ++i)
        items << form5->ComboBox1->itemText(i);
    EXPECT_EQ(items, expected);
    EXPECT_EQ(form5->ComboBox1->currentIndex(), 0);
    const QRect client(0, 0, 272, 114);
    for (QWidget* w :
         {static_cast<QWidget*>(form5->Label1), static_cast<QWidget*>(form5->ComboBox1),
          static_cast<QWidget*>(form5->Button1), static_cast<QWidget*>(form5->CancelButton)})
        EXPECT_TRUE(client.contains(w->geometry())) << w->metaObject()->className();
    EXPECT_EQ(form5->CancelButton->text(), "Cancel");
    EXPECT_GE(form5->CancelButton->x(), form5->Button1->geometry().right());
    // The texts fit their controls.
    EXPECT_LE(form5->Label1->sizeHint().width(), form5->Label1->width());
    EXPECT_LE(form5->ComboBox1->sizeHint().width(), form5->ComboBox1->width());
    EXPECT_LE(form5->Label1->sizeHint().height(), form5->Label1->height());
}

TEST_F(Unit5Test, OkAppliesTheChosenIntervalAndHides)
{
    struct Case {
        int index;
        bool variable;
        std::uint32_t seconds;
    };
    // The seconds follow the order of the list: index 6, "1 minute", gives 60 and index 10, "1
    // day", gives 86400. Index 0 sets the variable flag and still writes 5 seconds. Index -1, an
    // empty selection, gives a fixed 5 seconds with the flag cleared.
    const Case cases[] = {{0, true, 5},     {1, false, 0},      {2, false, 2},
                          {3, false, 5},    {4, false, 15},     {5, false, 30},
                          {6, false, 60},   {7, false, 300},    {8, false, 900},
                          {9, false, 3600}, {10, false, 86400}, {-1, false, 5}}; // nothing selected
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Start from the opposite of what OK should give.
        state.VariableRefresh = !c.variable;
        // No case expects 12345, so an OK that left the interval untouched would fail in every
        // round.
        state.RefreshIntervalSeconds = 12345;
        Choose(c.index);
        ASSERT_TRUE(form5->isVisible());
        ClickOk();
        EXPECT_EQ(state.VariableRefresh.load(), c.variable);
        EXPECT_EQ(state.RefreshIntervalSeconds.load(), c.seconds);
        EXPECT_FALSE(form5->isVisible());
    }
}

TEST_F(Unit5Test, ClosingWithoutOkAppliesNothing)
{
    // Index 4 would set 15 seconds. VariableRefresh is true here by AppState's own default, since
    // SetUp leaves it alone, and 86400 comes from SetUp.
    Choose(4);
    form5->close();
    EXPECT_FALSE(form5->isVisible());
    EXPECT_TRUE(state.VariableRefresh.load());
    EXPECT_EQ(state.RefreshIntervalSeconds.load(), 86400u);

    Choose(9);
    QTest::keyClick(form5, Qt::Key_Escape);
    EXPECT_FALSE(form5->isVisible());
    EXPECT_TRUE(state.VariableRefresh.load());
    EXPECT_EQ(state.RefreshIntervalSeconds.load(), 86400u);

    // Shown again, the list shows the choice it showed before, not the one let go.
    form5->ShowNonModal();
    EXPECT_EQ(form5->ComboBox1->currentIndex(), 0);

    // After an OK, that choice is the one it comes back to.
    Choose(6);
    ClickOk();
    // Index 2 is let go by Cancel, so the 60 seconds from index 6 stay in force and the list
    // returns to 6.
    Choose(2);
    QTest::mouseClick(form5->CancelButton, Qt::LeftButton);
    EXPECT_FALSE(form5->isVisible());
    EXPECT_FALSE(state.VariableRefresh.load());
    EXPECT_EQ(state.RefreshIntervalSeconds.load(), 60u);
    form5->ShowNonModal();
    EXPECT_EQ(form5->ComboBox1->currentIndex(), 6);
}

TEST_F(Unit5Test, PreferencesShowsTheDialogWithoutBlockingTheMainWindow)
{
    form->show();
    form->Preferences1->trigger();
    EXPECT_TRUE(WaitUntil([&] { return form5->isVisible(); }, 5s));
    // Qt's modality blocks input without clearing a window's enabled flag, so the enabled check
    // alone would not notice a modal dialog.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(form->isEnabled());
    form5->hide();
}

TEST_F(Unit5Test, ShorterIntervalEndsTheTimersWaitUnderWay)
{
    // The timer is in a one-day wait; the new choice is read before its next one-second step.
    ASSERT_EQ(passes.load(), 0);
    Choose(2); // "2 seconds"
    ClickOk();
    // Six seconds cover the new two-second interval and the timer's one-second steps, yet are far
    // below the 86400 it began with: a pass in that time shows that the old wait was cut short.
    EXPECT_TRUE(WaitUntil([&] { return passes.load() >= 1; }, 6s));
    EXPECT_FALSE(state.VariableRefresh.load());
}

} // namespace
