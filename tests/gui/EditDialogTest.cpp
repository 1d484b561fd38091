// The edit dialog TForm4: filling it from the selected row, the group and mirror enabling rule,
// "Update" handing the edit over, and the countdown that closes editing two minutes before the
// end.

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "ErrorRecorder.h"
#include "GuiTestUtil.h"
#include "OperationOverrides.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "desktop/Mnemonics.h"
#include "platform/GuiThread.h"
#include "service/AppState.h"
#include "snipes/ListingParser.h"
#include "snipes/TimeLeft.h"
#include "snipes/Unit4.h"

using tzm::test::WaitUntil;

namespace
{

// A fixed time that tests count from, so that expected texts such as "2 m, 59 s" don't depend on
// when they run. With the few hours the fixtures add, it still fits the 32-bit endTime that Fill
// casts to.
constexpr std::int64_t kNow = 1'700'000'000;

// The tests select offsets by position in this list: index 0 is "3", index 4 is "12" and index 5
// is "15". Reordering it changes what those tests expect. 7, 9 and 99 are absent, which the tests
// for missing values rely on.
const QStringList kAllOffsets{"3", "6", "8", "10", "12", "15"};

// One grid row in short form, which Fill expands into a SnipeRow. groupNumber 0 goes with "Not
// grouped", mirrorOffset may be empty, and secondsLeft counts from kNow and may be negative for an
// ended item.
struct RowFixture {
    std::string id;
    std::string group;
    std::int32_t groupNumber;
    std::int32_t mainOffset;
    std::optional<std::int32_t> mirrorOffset;
    std::int64_t secondsLeft;
    std::string comment;
};

// Runs the real main window and edit dialog over one AppState, with the operations replaced by
// stubs. A test usually calls Fill to load the grid, then ShowRow to select a row and fill the
// dialog, and then drives the dialog's handlers directly. SetMirror and SetComments must come
// before Fill and ShowRow, because both depend on the state they set.
class EditDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tzm::ResetGuiShutdown();
        state.RefreshIntervalSeconds = 3600;
        state.setCredentials({"demo", "pass"}); // logged in: the edit may start
        form = std::make_unique<tzm::TForm1>(state, tzm::Endpoints{});
        // The form reads the time through this function, so a test can move the clock by storing
        // to now, even while a worker is reading it.
        form->SetLocalClock([this] { return now.load(); });
        using Op = tzm::test::Op;
        for (Op op : {Op::PricePass, Op::Listing, Op::Delete, Op::Add, Op::Purge, Op::Settings})
            tzm::test::OverrideOperation(*form, op, [] {});
        // An edit is only counted, so a test can tell that the worker reached it without anything
        // being deleted or added.
        tzm::test::OverrideOperation(*form, Op::Edit, [this] { ++edits; });
        dialog = std::make_unique<tzm::TForm4>(state, form.get());
        tzm::Forms forms;
        forms.Form1 = form.get();
        forms.Form4 = dialog.get();
        tzm::ConnectForms(forms);
        // Needs both windows to exist, since it fills the offset lists of each.
        SetMirror(true);
        SetComments(true);
    }
    void TearDown() override
    {
        form->close(); // stops the workers before the dialog goes
        // The dialog was built with a pointer to the main window, so it is released first.
        dialog.reset();
        form.reset();
    }

    // What the settings retrieval does to both windows' offset lists.
    void SetMirror(bool mirror)
    {
        state.MirrorEnabled = mirror;
        for (QComboBox* box :
             {form->ComboBox2, form->ComboBox3, dialog->ComboBox2, dialog->ComboBox3})
            box->clear();
        if (mirror) {
            for (QComboBox* box :
                 {form->ComboBox2, form->ComboBox3, dialog->ComboBox2, dialog->ComboBox3})
                box->addItems(kAllOffsets);
        } else {
            // Each list gets a single entry. Adding to an empty QComboBox makes the first item
            // current, so ComboBox3 shows "N/A" without a call to select it.
            form->ComboBox2->addItem("6");
            dialog->ComboBox2->addItem("6");
            form->ComboBox3->addItem("N/A");
            dialog->ComboBox3->addItem("N/A");
            form->ComboBox3->setEnabled(false);
            dialog->ComboBox3->setEnabled(false);
        }
        form->ComboBox2->setCurrentIndex(0);
        dialog->ComboBox2->setCurrentIndex(0);
    }
    void SetComments(bool comments)
    {
        state.CommentsEnabled = comments;
        // The tenth column is there only with comments on. Fill passes the same flag to
        // ApplyListing, so the grid's shape and its contents agree.
        form->Grid().SetColumnCount(comments ? 10 : 9);
    }

    // Grid rows count from 1 in the order given: the first fixture becomes row 1, the second row
    // 2.
    void Fill(const std::vector<RowFixture>& fixtures)
    {
        tzm::ListingResult listing;
        for (const RowFixture& fixture : fixtures) {
            tzm::SnipeRow row;
            row.itemId = fixture.id;
            row.title = "Item " + fixture.id;
            row.group = fixture.group;
            row.groupNumber = fixture.groupNumber;
            row.maxBid = "25.00";
            row.mainOffset = fixture.mainOffset;
            row.mirrorOffset = fixture.mirrorOffset;
            row.offset = std::to_string(fixture.mainOffset);
            row.endTime = static_cast<std::int32_t>(kNow + fixture.secondsLeft);
            row.timeToEnd = tzm::FormatTimeLeft(row.endTime, kNow);
            row.comment = fixture.comment;
            listing.rows.push_back(row);
        }
        form->Grid().ApplyListing(listing, state.CommentsEnabled.load());
    }

    // Calls FormShow directly, so the dialog is filled without a modal loop. A failed ASSERT here
    // leaves only this helper; the calling test goes on with a dialog that was not filled.
    void ShowRow(int gridRow)
    {
        form->SelectGridRow(gridRow);
        ASSERT_EQ(form->SelectedGridRow(), gridRow);
        const auto snipe = form->SelectedSnipe();
        ASSERT_TRUE(snipe);
        dialog->FormShow(*snipe);
    }

    tzm::AppState state;
    std::atomic<std::int64_t> now{kNow};
    std::unique_ptr<tzm::TForm1> form;
    std::unique_ptr<tzm::TForm4> dialog;
    // Declared after form, so it would be destroyed before it. The Edit stub writes to it, which
    // is why TearDown has to close and release the form explicitly.
    std::atomic<int> edits{0};
};

// Main and mirror offsets differ, so a mix-up of the two lists would show.
const RowFixture kUngrouped{"111", "Not grouped", 0, 8, 6, 3600, "buy it"};
// The group text carries a "left to win" suffix that the dialog's "Group 3" entry lacks, so
// matching the whole text would find nothing.
const RowFixture kGrouped{"222",       "Group 3 (left to win 2)", 3, 10, std::nullopt, 7200,
                          "group note"};

TEST_F(EditDialogTest, HasItsCaptionAndControls)
{
    EXPECT_EQ(dialog->windowTitle(), "Edit your snipe");
    EXPECT_FALSE(dialog->Edit1->isEnabled());
    EXPECT_EQ(dialog->Button1->text(), "Update");
    // "Not grouped" plus ten groups, so an entry's index equals its group number.
    EXPECT_EQ(dialog->ComboBox1->count(), 11);
    EXPECT_EQ(dialog->ComboBox1->itemText(0), "Not grouped");
    EXPECT_EQ(dialog->ComboBox1->itemText(10), "Group 10");
    EXPECT_EQ(tzm::WithoutMnemonics(dialog->Label7->text()), "Comment:");
}

TEST_F(EditDialogTest, UngroupedRowWithMirrorSelectsBothOffsetsAndEnablesMirrorList)
{
    Fill({kGrouped, kUngrouped});
    ShowRow(2);
    // EditRow holds the grid row counted from 1; 0 means that no snipe is being edited.
    EXPECT_EQ(state.EditRow.load(), 2);
    EXPECT_EQ(dialog->Edit1->text(), "111");
    EXPECT_EQ(dialog->Edit2->text(), "25.00");
    EXPECT_EQ(dialog->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(dialog->ComboBox2->currentText(), "8");
    EXPECT_EQ(dialog->ComboBox3->currentText(), "6");
    EXPECT_TRUE(dialog->ComboBox3->isEnabled());
    EXPECT_EQ(dialog->Edit3->text(), "buy it");
    EXPECT_EQ(dialog->height(), 192);
    // isHidden asks whether the widget itself was hidden. isVisible would also be false merely
    // because the dialog is not on screen.
    EXPECT_FALSE(dialog->Edit3->isHidden());
    EXPECT_FALSE(dialog->Label7->isHidden());
}

TEST_F(EditDialogTest, GroupedRowSelectsGroupWithoutLeftToWinAndDisablesMirrorList)
{
    Fill({kGrouped, kUngrouped});
    dialog->ComboBox3->setCurrentIndex(4); // a grouped row leaves the mirror choice alone
    ShowRow(1);
    EXPECT_EQ(dialog->ComboBox1->currentIndex(), 3);
    EXPECT_EQ(dialog->ComboBox1->currentText(), "Group 3");
    EXPECT_EQ(dialog->ComboBox2->currentText(), "10");
    EXPECT_FALSE(dialog->ComboBox3->isEnabled());
    EXPECT_EQ(dialog->ComboBox3->currentIndex(), 4);
}

TEST_F(EditDialogTest, ValuesTheListsDoNotHoldLeaveThemWithoutSelection)
{
    // Group 12 lies past the last entry, index 10, and the offsets 7, -1 and 99 are not in
    // kAllOffsets.
    Fill({{"333", "Group 12", 12, 7, 9, 3600, ""}, {"444", "Not grouped", 0, -1, 99, 3600, ""}});
    ShowRow(1);
    EXPECT_EQ(dialog->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(dialog->ComboBox2->currentIndex(), -1);
    // Not "Not grouped" either, so the mirror list is off.
    EXPECT_FALSE(dialog->ComboBox3->isEnabled());
    ShowRow(2);
    EXPECT_EQ(dialog->ComboBox2->currentIndex(), -1); // -1 reads as 4294967295
    EXPECT_EQ(dialog->ComboBox3->currentIndex(), -1);
}

TEST_F(EditDialogTest, WithoutMirrorOnlyTheMirrorListIsDisabled)
{
    SetMirror(false);
    Fill({kUngrouped});
    ShowRow(1);
    EXPECT_FALSE(dialog->ComboBox3->isEnabled());
    // The row's main offset is 8, which the one-entry list lacks. Unlike with the mirror on, the
    // selection is not cleared to -1: both lists keep their only entry.
    EXPECT_EQ(dialog->ComboBox2->currentText(), "6");
    EXPECT_EQ(dialog->ComboBox3->currentText(), "N/A");
}

TEST_F(EditDialogTest, WithoutCommentsTheCommentRowIsHidden)
{
    SetComments(false);
    Fill({kUngrouped});
    dialog->Edit3->setText("left over");
    ShowRow(1);
    // The dialog is 192 high with the comment row and 12 less without it.
    EXPECT_EQ(dialog->height(), 180);
    EXPECT_EQ(dialog->width(), 408);
    EXPECT_TRUE(dialog->Edit3->isHidden());
    EXPECT_TRUE(dialog->Label7->isHidden());
}

// The mirror list is open only when the mirror is on and the group index is 0; either condition
// failing closes it.
struct GroupChange {
    bool mirror;
    int group;
    bool mirrorListEnabled;
};

class GroupChangeTable : public EditDialogTest, public ::testing::WithParamInterface<GroupChange>
{
};

TEST_P(GroupChangeTable, MirrorListFollowsTheGroup)
{
    SetMirror(GetParam().mirror);
    Fill({kUngrouped});
    ShowRow(1);
    dialog->ComboBox1->setCurrentIndex(GetParam().group);
    // Called explicitly, so the rule is tested without relying on the list's change signal.
    dialog->ComboBox1Change();
    EXPECT_EQ(dialog->ComboBox3->isEnabled(), GetParam().mirrorListEnabled);
}

INSTANTIATE_TEST_SUITE_P(Rule, GroupChangeTable,
                         ::testing::Values(GroupChange{true, 0, true}, GroupChange{true, 2, false},
                                           GroupChange{true, 10, false},
                                           GroupChange{false, 0, false},
                                           GroupChange{false, 4, false}));

TEST_F(EditDialogTest, UpdateCopiesByPositionCapturesTheSnipeAndRaisesTheFlag)
{
    Fill({kGrouped, kUngrouped});
    ShowRow(2);
    dialog->Edit2->setText("31.50");
    dialog->ComboBox1->setCurrentIndex(4);
    dialog->ComboBox2->setCurrentIndex(5);
    dialog->ComboBox3->setCurrentIndex(0);
    dialog->Edit3->setText("new note");
    // Whatever is selected by the time the worker runs, the edit acts on the snipe shown.
    form->SelectGridRow(1);

    dialog->Button1Click();
    EXPECT_EQ(form->Edit1->text(), "111");
    EXPECT_EQ(form->Edit2->text(), "31.50");
    EXPECT_EQ(form->ComboBox1->currentIndex(), 4);
    EXPECT_EQ(form->ComboBox2->currentText(), "15");
    EXPECT_EQ(form->ComboBox3->currentText(), "3");
    EXPECT_EQ(form->Edit3->text(), "new note");
    // Widgets may be changed only on the GUI thread, which this test occupies until the wait
    // below, so the worker cannot have enabled the button again yet.
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_EQ(state.EditRow.load(), 0);
    const tzm::ChosenSnipe chosen = form->TakeChosenSnipe();
    EXPECT_EQ(chosen.gridRow, 2);
    EXPECT_EQ(chosen.row.cells[0], "111");
    // The captured row keeps the comment from the listing; the new one travels in the main
    // window's Edit3.
    EXPECT_EQ(chosen.row.comment, "buy it");

    // The worker carries the edit out and enables the window again.
    ASSERT_TRUE(WaitUntil([&] { return form->Button1->isEnabled(); }));
    EXPECT_EQ(state.EditRequested.load(), 0);
    EXPECT_EQ(edits.load(), 1);
}

TEST_F(EditDialogTest, UpdateWithoutSelectionsIsRefusedBeforeAnythingIsHandedOver)
{
    tzm::test::ErrorRecorder errors;
    Fill({{"333", "Group 12", 12, 7, 9, 3600, ""}});
    ShowRow(1);
    dialog->Button1Click();
    // Neither the group nor the main offset has a selection, yet one error appears, and it is
    // about the group.
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0].rfind("Group", 0), 0u) << errors.Texts()[0];
    // Nothing reached the main window or its worker: the edit would delete before it adds.
    EXPECT_TRUE(form->Edit1->text().isEmpty());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(state.EditRequested.load(), 0);
    EXPECT_EQ(edits.load(), 0);
}

// Editing closes 120 seconds before the end, and the time to edit shows only below 300 seconds.
// With 299 left, 299 - 120 = 179 gives "2 m, 59 s"; with 121 left, 1 second remains; at 120 the
// controls close.
struct CountdownCase {
    std::int64_t secondsLeft;
    const char* timeToEnd;
    const char* timeToEdit;
    bool editable;
};

class CountdownTable : public EditDialogTest, public ::testing::WithParamInterface<CountdownCase>
{
};

TEST_P(CountdownTable, LabelsAndEnabledStates)
{
    const CountdownCase& c = GetParam();
    // Ungrouped and with the mirror on, so ComboBox3 starts enabled and only the countdown can
    // close it.
    Fill({{"555", "Not grouped", 0, 8, 6, c.secondsLeft, ""}});
    ShowRow(1);
    dialog->Tick(kNow);
    EXPECT_EQ(dialog->TimeToEndLabel->text().toStdString(), c.timeToEnd);
    EXPECT_EQ(dialog->TimeToEdit->text().toStdString(), c.timeToEdit);
    // The element type is spelled out because the braces mix pointers to different widget classes,
    // from which no common type can be deduced.
    for (QWidget* w :
         std::initializer_list<QWidget*>{dialog->Edit2, dialog->ComboBox1, dialog->ComboBox2,
                                         dialog->ComboBox3, dialog->Button1})
        EXPECT_EQ(w->isEnabled(), c.editable) << w->metaObject()->className();
    // The comment is never closed by the countdown.
    EXPECT_TRUE(dialog->Edit3->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CountdownTable,
    ::testing::Values(CountdownCase{400, "6 m, 40 s", "", true},
                      CountdownCase{300, "5 m, 0 s", "", true},
                      CountdownCase{299, "4 m, 59 s", "Time to edit: 2 m, 59 s", true},
                      CountdownCase{200, "3 m, 20 s", "Time to edit: 1 m, 20 s", true},
                      CountdownCase{121, "2 m, 1 s", "Time to edit: 1 seconds", true},
                      CountdownCase{120, "2 m, 0 s", "Too late to edit now!", false},
                      CountdownCase{100, "1 m, 40 s", "Too late to edit now!", false},
                      CountdownCase{-5, "ENDED", "Too late to edit now!", false}));

TEST_F(EditDialogTest, GroupedSnipeKeepsMirrorListClosedWhileEditable)
{
    Fill({kGrouped});
    ShowRow(1);
    // With 7200 seconds left editing is open, but a tick must not enable the mirror list against
    // the group rule.
    dialog->Tick(kNow);
    EXPECT_TRUE(dialog->Button1->isEnabled());
    EXPECT_FALSE(dialog->ComboBox3->isEnabled());
}

TEST_F(EditDialogTest, ClosedDialogIsNotTicked)
{
    // At 100 seconds left, a tick on an open dialog would show "Too late to edit now!" and disable
    // the button, so the unchanged controls prove that the tick was ignored.
    Fill({{"555", "Not grouped", 0, 8, 6, 100, ""}});
    ShowRow(1);
    dialog->reject();
    EXPECT_EQ(state.EditRow.load(), 0);
    dialog->Tick(kNow);
    EXPECT_TRUE(dialog->TimeToEdit->text().isEmpty());
    EXPECT_TRUE(dialog->Button1->isEnabled());
}

TEST_F(EditDialogTest, CountdownWorkerKeepsGridAndDialogCurrent)
{
    Fill({{"555", "Not grouped", 0, 8, 6, 200, ""}, {"666", "Not grouped", 0, 8, 6, 3600, ""}});
    ShowRow(1);
    dialog->show();
    // The clock then stands still, so the texts stay stable while the test waits. The second row
    // has 3600 - 81 = 3519 seconds left, which is "58 m, 39 s".
    now = kNow + 81; // 119 seconds left for the shown snipe
    ASSERT_TRUE(WaitUntil([&] { return dialog->TimeToEdit->text() == "Too late to edit now!"; }));
    EXPECT_EQ(dialog->TimeToEndLabel->text(), "1 m, 59 s");
    EXPECT_FALSE(dialog->Button1->isEnabled());
    // Waited for separately, as the dialog's label changing does not prove that the grid's second
    // row has been updated too.
    ASSERT_TRUE(WaitUntil([&] { return form->Grid().Cell(2, 6) == "58 m, 39 s"; }));
    EXPECT_EQ(form->Grid().Cell(1, 6), "1 m, 59 s");
    dialog->reject();
}

TEST_F(EditDialogTest, ModalShowFillsRunsAndClearsEditRowOnUpdate)
{
    Fill({kUngrouped});
    form->SelectGridRow(1);
    int rowWhileShown = -1;
    bool ticked = false;
    // Button8Click does not return until the dialog closes, so the checks and the click are queued
    // beforehand and run inside the dialog's own event loop. Without the click on "Update" the
    // test would hang there.
    QTimer::singleShot(0, dialog.get(), [&] {
        ticked = WaitUntil([&] { return !dialog->TimeToEndLabel->text().isEmpty(); });
        rowWhileShown = state.EditRow.load();
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    });
    form->Button8Click();
    EXPECT_TRUE(ticked);
    EXPECT_EQ(rowWhileShown, 1);
    EXPECT_EQ(state.EditRow.load(), 0);
    // The dialog closing only hands the edit over; the worker carries it out later, so the count
    // has to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return edits.load() == 1; }));
}

} // namespace
