// The program from the keyboard alone: Tab walks every control and leaves the grid, the arrows
// move in the grid, Enter in the input row adds, Delete on the grid deletes, F5 refreshes,
// Ctrl+Q quits, labels and menus carry mnemonics, fields are named after their labels, the
// credentials dialog starts in the user name, fixed-size dialogs cannot be maximised, and Enter
// in the subscription offer never pays.

#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ErrorRecorder.h"
#include "GuiTestUtil.h"
#include "OperationOverrides.h"
#include "ProgramWindows.h"
#include "TempEnvironment.h"
#include "platform/Shell.h"
#include "snipes/ListingParser.h"

namespace
{

using tzm::test::WaitUntil;

std::string Describe(const QWidget* widget)
{
    if (widget == nullptr)
        return "nothing";
    return std::string(widget->metaObject()->className()) + " " +
           widget->objectName().toStdString() + " " + widget->accessibleName().toStdString();
}

QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tzm::test::ProgramWindowsOptions options;
        options.quietPricePass = true;
        program = std::make_unique<tzm::test::ProgramWindows>(tzm::Endpoints{}, options);
        using Op = tzm::test::Op;
        for (auto [op, counter] : {std::pair{Op::Add, &adds}, std::pair{Op::Listing, &listings},
                                   std::pair{Op::Delete, &deletes}})
            tzm::test::OverrideOperation(form(), op, [count = counter] { ++*count; });
        program->state.MirrorEnabled = true;
        // Logged in, without a request: the actions go the way of their buttons.
        program->LogIn("demo user", "demo pass");

        tzm::ListingResult listing;
        for (int i = 0; i < 3; ++i) {
            tzm::SnipeRow row;
            row.itemId = "1000" + std::to_string(i);
            row.title = "Item " + std::to_string(i);
            listing.rows.push_back(row);
        }
        form().Grid().ApplyListing(listing, false);
        tzm::SetShellRecorder([this](const std::string& address) { opened.push_back(address); });
    }

    void TearDown() override
    {
        program.reset();
        tzm::SetShellRecorder({});
    }

    tzm::TForm1& form() { return *program->form1; }

    // The main window shown and active; the credentials dialog a new user gets is put away.
    void ShowMainWindow()
    {
        form().show();
        ASSERT_TRUE(WaitUntil([&] { return program->form2->isVisible(); }));
        program->form2->hide();
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        FocusOn(form().Edit1);
    }

    // Gives the widget the focus and waits until it has it.
    static void FocusOn(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(WaitUntil([widget] { return QApplication::focusWidget() == widget; }))
            << Describe(widget) << " has no focus; " << Describe(QApplication::focusWidget())
            << " has";
    }

    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : &form(), static_cast<Qt::Key>(key), modifiers);
    }

    bool ControlsEnabled() { return form().Button1->isEnabled() && form().Edit1->isEnabled(); }

    tzm::test::TempEnvironment env;  // no tovak.ini: the credentials dialog comes up
    tzm::test::ErrorRecorder errors; // answers the delete's confirmation with "Delete"
    std::unique_ptr<tzm::test::ProgramWindows> program;
    std::atomic<int> adds{0};
    std::atomic<int> listings{0};
    std::atomic<int> deletes{0};
    std::vector<std::string> opened;
};

TEST_F(KeyboardTest, TabWalksEveryControlLeavingTheGridAndShiftTabWalksBack)
{
    form().Label5->show();
    form().Edit3->show();
    ShowMainWindow();
    // The layout's order: the comment row lies above the grid, and nothing focusable below it, so
    // Tab from the grid goes round to the first field.
    QWidget* order[] = {form().Edit1,     form().Edit2,   form().ComboBox1,  form().ComboBox2,
                        form().ComboBox3, form().Button1, form().Button8,    form().Button6,
                        form().Button4,   form().Edit3,   form().StringGrid1};
    FocusOn(form().Edit1);
    const std::size_t count = std::size(order);
    for (std::size_t i = 1; i <= count; ++i) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i % count])
            << "after " << i << " tabs: " << Describe(QApplication::focusWidget());
    }
    for (std::size_t i = 1; i <= count; ++i) {
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), order[(count - i) % count])
            << "after " << i << " back tabs: " << Describe(QApplication::focusWidget());
    }

    // In the grid the arrows move between rows, and the focus stays there.
    FocusOn(form().StringGrid1);
    form().SelectGridRow(1);
    Press(Qt::Key_Down);
    EXPECT_EQ(form().SelectedGridRow(), 2);
    Press(Qt::Key_Down);
    EXPECT_EQ(form().SelectedGridRow(), 3);
    Press(Qt::Key_Up);
    EXPECT_EQ(form().SelectedGridRow(), 2);
    EXPECT_EQ(QApplication::focusWidget(), form().StringGrid1);
}

TEST_F(KeyboardTest, EnterAnywhereInTheInputRowAdds)
{
    form().Label5->show();
    form().Edit3->show();
    ShowMainWindow();
    int expected = 0;
    for (QWidget* field :
         std::initializer_list<QWidget*>{form().Edit1, form().Edit2, form().ComboBox1,
                                         form().ComboBox2, form().ComboBox3, form().Edit3}) {
        FocusOn(field);
        Press(expected % 2 == 0 ? Qt::Key_Return : Qt::Key_Enter);
        ++expected;
        EXPECT_TRUE(WaitUntil([&] { return adds == expected && ControlsEnabled(); }))
            << Describe(field) << ": " << adds;
    }
    // Nothing else asks for an add, and a pending action holds Enter off like the button.
    form().DisableControlsButtonClick();
    QTest::keyClick(form().Edit1, Qt::Key_Return);
    form().EnableControlsButtonClick();
    EXPECT_EQ(adds, expected);
}

TEST_F(KeyboardTest, DeleteF5AndCtrlQGoTheWayOfTheirButtons)
{
    ShowMainWindow();
    QSignalSpy deleteClicked(form().Button6, &QPushButton::clicked);
    FocusOn(form().StringGrid1);
    form().SelectGridRow(2);
    Press(Qt::Key_Delete);
    EXPECT_EQ(deleteClicked.count(), 1);
    // It asks first, as the button does.
    ASSERT_EQ(errors.Questions().size(), 1u);
    EXPECT_NE(errors.Questions()[0].text.find("10001"), std::string::npos);
    EXPECT_EQ(form().TakeChosenSnipe().row.cells[0], "10001");
    ASSERT_TRUE(WaitUntil([&] { return deletes == 1 && ControlsEnabled(); }));
    // Delete in a field deletes a character, not a snipe.
    form().Edit1->setText("12");
    FocusOn(form().Edit1);
    form().Edit1->setCursorPosition(0);
    Press(Qt::Key_Delete);
    EXPECT_EQ(form().Edit1->text(), "2");
    EXPECT_EQ(deleteClicked.count(), 1);

    // The keys are the menu entries' own: each press acts once.
    const int listed = listings;
    QSignalSpy refreshClicked(form().Button4, &QPushButton::clicked);
    Press(Qt::Key_F5);
    EXPECT_TRUE(WaitUntil([&] { return listings == listed + 1 && ControlsEnabled(); }));
    EXPECT_EQ(refreshClicked.count(), 1);

    Press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return !form().isVisible(); }));
}

TEST_F(KeyboardTest, CtrlQQuitsFromANonModalDialogToo)
{
    ShowMainWindow();
    program->form2->ShowNonModal();
    ASSERT_TRUE(QTest::qWaitForWindowActive(program->form2.get()));
    Press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return !form().isVisible(); }));
}

TEST_F(KeyboardTest, MnemonicsReachTheFieldsAndTheMenus)
{
    ShowMainWindow();
    struct Mnemonic {
        Qt::Key key;
        QWidget* field;
    };
    const Mnemonic mnemonics[] = {{Qt::Key_I, form().Edit1},
                                  {Qt::Key_B, form().Edit2},
                                  {Qt::Key_M, form().ComboBox2},
                                  {Qt::Key_R, form().ComboBox3},
                                  {Qt::Key_O, form().Edit3}};
    form().Label5->show();
    form().Edit3->show();
    for (const Mnemonic& m : mnemonics) {
        FocusOn(form().Button4);
        QTest::keyClick(&form(), m.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), m.field)
            << "Alt+" << QKeySequence(m.key).toString().toStdString() << ": "
            << Describe(QApplication::focusWidget());
    }

    for (auto [key, menu] :
         {std::pair{Qt::Key_F, form().findChild<QMenu*>("File1")},
          std::pair{Qt::Key_S, form().Settings1}, std::pair{Qt::Key_T, form().ools1},
          std::pair{Qt::Key_H, form().findChild<QMenu*>("Help1")}}) {
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(&form(), key, Qt::AltModifier);
        EXPECT_TRUE(WaitUntil([menu = menu] { return menu->isVisible(); }))
            << menu->title().toStdString();
        QTest::keyClick(menu, Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(WaitUntil([menu = menu] { return !menu->isVisible(); }));
    }
}

TEST_F(KeyboardTest, ControlsAreNamedAfterTheirLabels)
{
    struct Named {
        QWidget* widget;
        const char* name;
    };
    tzm::TForm2& credentials = *program->form2;
    tzm::TForm4& edit = *program->form4;
    const Named named[] = {
        {form().Edit1, "Item Id"},
        {form().Edit2, "Max Bid"},
        {form().ComboBox1, "Group"},
        {form().ComboBox2, "Offset (Main)"},
        {form().ComboBox3, "Offset (Mirror)"},
        {form().Edit3, "Comment"},
        {form().StringGrid1, "Snipes"},
        {form().Button4, "Refresh Tovak Status"},
        {credentials.Edit1, "Tovak Username"},
        {credentials.Edit2, "Tovak Password"},
        {edit.Edit2, "Maximum Bid"},
        {edit.ComboBox1, "Group"},
        {edit.ComboBox2, "Offset (Main)"},
        {edit.ComboBox3, "Offset (Mirror)"},
        {edit.Edit3, "Comment"},
        {program->form5->ComboBox1, "Price refresh interval"},
    };
    for (const Named& n : named) {
        // Qt on Linux reads a selector's value as its name and leaves its label to the relation
        // below; the name it is given is still there for the other platforms.
        const bool selector = qobject_cast<QComboBox*>(n.widget) != nullptr;
        const QString name = selector ? n.widget->accessibleName() : AccessibleName(n.widget);
        EXPECT_EQ(name.toStdString(), n.name) << Describe(n.widget);
    }
    // Each labelled field is its label's buddy, and a screen reader finds the label by it.
    for (auto [label, field] :
         {std::pair{form().Label2, static_cast<QWidget*>(form().Edit2)},
          std::pair{form().Label3, static_cast<QWidget*>(form().ComboBox2)},
          std::pair{credentials.Label1, static_cast<QWidget*>(credentials.Edit1)},
          std::pair{edit.Label3, static_cast<QWidget*>(edit.ComboBox1)},
          std::pair{program->form5->Label1, static_cast<QWidget*>(program->form5->ComboBox1)}}) {
        EXPECT_EQ(label->buddy(), field) << Describe(field);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(accessible, nullptr);
        bool labelled = false;
        for (const auto& relation : accessible->relations(QAccessible::Label))
            labelled = labelled || relation.first->object() == label;
        EXPECT_TRUE(labelled) << Describe(field);
    }
}

TEST_F(KeyboardTest, CredentialsFromTheMenuStartInTheUserName)
{
    ShowMainWindow();
    tzm::TForm2& credentials = *program->form2;
    for (int round = 0; round < 2; ++round) {
        form().UsernameandPassword1->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&credentials));
        EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == credentials.Edit1; }))
            << "round " << round << ": " << Describe(QApplication::focusWidget());
        // The user had moved on to OK before the dialog went away.
        FocusOn(credentials.Button1);
        credentials.hide();
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }
}

TEST_F(KeyboardTest, TabInTheCredentialsFollowsTheLayout)
{
    ShowMainWindow();
    tzm::TForm2& credentials = *program->form2;
    form().UsernameandPassword1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&credentials));
    // The box sits between the password and OK; Cancel is last.
    QWidget* order[] = {credentials.Edit1, credentials.Edit2, credentials.CheckBox1,
                        credentials.Button1, credentials.CancelButton};
    FocusOn(order[0]);
    const std::size_t count = std::size(order);
    for (std::size_t i = 1; i <= count; ++i) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i % count])
            << "after " << i << " tabs: " << Describe(QApplication::focusWidget());
    }
    credentials.hide();
}

// The grid's pixels, as the screen shows them.
QImage GridPixels(tzm::TForm1& form)
{
    QCoreApplication::processEvents();
    return form.StringGrid1->viewport()->grab().toImage();
}

TEST_F(KeyboardTest, TheGridShowsWhenItHasTheFocus)
{
    ShowMainWindow();
    QTableView* grid = form().StringGrid1;
    struct Case {
        const char* name;
        bool selected; // the current row is also the selected one
    };
    for (const Case& c :
         {Case{"current row selected", true}, Case{"current row unselected", false}}) {
        SCOPED_TRACE(c.name);
        FocusOn(form().Edit1);
        grid->selectionModel()->clear();
        grid->selectionModel()->setCurrentIndex(grid->model()->index(1, 0),
                                                c.selected ? QItemSelectionModel::SelectCurrent |
                                                                 QItemSelectionModel::Rows
                                                           : QItemSelectionModel::NoUpdate);
        const QImage without = GridPixels(form());
        FocusOn(grid);
        ASSERT_EQ(grid->currentIndex().row(), 1);
        const QImage with = GridPixels(form());
        ASSERT_EQ(with.size(), without.size());
        // The sign is on the current row, across the row, and nowhere else.
        const QRect row(0, grid->rowViewportPosition(1), grid->viewport()->width(),
                        grid->rowHeight(1));
        int changedInRow = 0;
        int changedElsewhere = 0;
        QSet<int> columnsChanged;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                if (with.pixel(x, y) == without.pixel(x, y))
                    continue;
                if (row.contains(x, y)) {
                    ++changedInRow;
                    columnsChanged.insert(grid->columnAt(x));
                } else {
                    ++changedElsewhere;
                }
            }
        }
        EXPECT_GT(changedInRow, 0) << "no sign of the focus";
        EXPECT_EQ(changedElsewhere, 0);
        QSet<int> columnsShown;
        for (int x = 0; x < with.width(); ++x) {
            if (grid->columnAt(x) >= 0)
                columnsShown.insert(grid->columnAt(x));
        }
        EXPECT_EQ(columnsChanged, columnsShown) << "the sign does not go across the row";
    }
}

// Cancel and Escape leave a dialog as OK never came: nothing applied, and the dialog shows what
// it showed before when opened again.
TEST_F(KeyboardTest, CancelAndEscapeCloseTheDialogsWithoutAChange)
{
    ShowMainWindow();
    tzm::TForm2& credentials = *program->form2;
    tzm::TForm4& edit = *program->form4;
    tzm::TForm5& settings = *program->form5;
    const std::uint64_t login = program->state.loginNumber();
    QSignalSpy entered(&credentials, &tzm::TForm2::credentialsEntered);
    QSignalSpy updated(&edit, &tzm::TForm4::updateClicked);

    struct Way {
        const char* name;
        std::function<void(QDialog&, QPushButton*)> close;
    };
    const Way ways[] = {
        {"Cancel",
         [](QDialog&, QPushButton* cancel) { QTest::mouseClick(cancel, Qt::LeftButton); }},
        {"Escape",
         [](QDialog& dialog, QPushButton*) {
             QWidget* focus = QApplication::focusWidget();
             QTest::keyClick(focus != nullptr && focus->window() == &dialog ? focus : &dialog,
                             Qt::Key_Escape);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Credentials: typed, ticked, then let go.
        form().UsernameandPassword1->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&credentials));
        ASSERT_NE(credentials.CancelButton, nullptr);
        EXPECT_EQ(credentials.CancelButton->text(), "Cancel");
        credentials.Edit1->setText("other user");
        credentials.Edit2->setText("other pass");
        credentials.CheckBox1->setChecked(true);
        way.close(credentials, credentials.CancelButton);
        EXPECT_TRUE(WaitUntil([&] { return !credentials.isVisible(); }));
        EXPECT_EQ(program->state.loginNumber(), login);
        EXPECT_EQ(entered.count(), 0);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(env.IniPath())));
        form().UsernameandPassword1->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&credentials));
        EXPECT_EQ(credentials.Edit1->text(), "");
        EXPECT_EQ(credentials.Edit2->text(), "");
        EXPECT_FALSE(credentials.CheckBox1->isChecked());
        credentials.hide();

        // Settings: another interval chosen, then let go.
        form().Preferences1->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
        ASSERT_NE(settings.CancelButton, nullptr);
        EXPECT_EQ(settings.CancelButton->text(), "Cancel");
        const std::uint32_t interval = program->state.RefreshIntervalSeconds.load();
        const bool variable = program->state.VariableRefresh.load();
        const int choice = settings.ComboBox1->currentIndex();
        settings.ComboBox1->setCurrentIndex(choice == 2 ? 3 : 2);
        way.close(settings, settings.CancelButton);
        EXPECT_TRUE(WaitUntil([&] { return !settings.isVisible(); }));
        EXPECT_EQ(program->state.RefreshIntervalSeconds.load(), interval);
        EXPECT_EQ(program->state.VariableRefresh.load(), variable);
        form().Preferences1->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
        EXPECT_EQ(settings.ComboBox1->currentIndex(), choice);
        settings.hide();

        // Edit: a new bid typed, then let go (the dialog is modal: it is closed from within).
        ASSERT_NE(edit.CancelButton, nullptr);
        EXPECT_EQ(edit.CancelButton->text(), "Cancel");
        tzm::ChosenSnipe snipe{1, *form().Grid().Row(1), program->state.loginNumber()};
        snipe.row.endTime = static_cast<std::int32_t>(form().ServiceNowSeconds() + 3600);
        bool closedFromWithin = false;
        QTimer::singleShot(0, &edit, [&] {
            if (!QTest::qWaitForWindowActive(&edit))
                return;
            edit.Edit2->setText("99.00");
            way.close(edit, edit.CancelButton);
            closedFromWithin = true;
        });
        edit.ShowModalFor(snipe);
        EXPECT_TRUE(closedFromWithin);
        EXPECT_EQ(edit.result(), QDialog::Rejected);
        EXPECT_EQ(updated.count(), 0);
        EXPECT_EQ(program->state.EditRequested.load(), 0);
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }
}

TEST_F(KeyboardTest, FixedSizeDialogsCannotBeMaximised)
{
    const QDialog* dialogs[] = {program->form2.get(), program->form3.get(), program->form4.get(),
                                program->form5.get(), program->form6.get(), program->form7.get()};
    for (const QDialog* dialog : dialogs) {
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << dialog->windowTitle().toStdString();
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint))
            << dialog->windowTitle().toStdString();
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint))
            << dialog->windowTitle().toStdString();
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize())
            << dialog->windowTitle().toStdString();
    }
}

// Runs the steps one after another while the dialog is up modally.
void WhileModal(QDialog* dialog, std::vector<std::function<void()>> steps)
{
    QTimer timer;
    std::size_t next = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != dialog || next >= steps.size())
            return;
        steps[next++]();
    });
    timer.start(20);
    dialog->exec();
}

TEST_F(KeyboardTest, EnterInTheOfferNeverPays)
{
    tzm::TForm6& offer = *program->form6;
    // Run under the GTK theme (keyboard_gtk_theme_test), a plain button of a dialog is pressed
    // by Enter: the hazard the offer guards against is really there.
    if (qgetenv("QT_QPA_PLATFORMTHEME") == "gtk3") {
        QDialog probe;
        auto* first = new QPushButton("first", &probe);
        auto* plain = new QPushButton("plain", &probe);
        first->setDefault(true);
        plain->setAutoDefault(false);
        bool pressed = false;
        QObject::connect(plain, &QPushButton::clicked, [&pressed] { pressed = true; });
        probe.show();
        plain->setFocus();
        QTest::keyClick(plain, Qt::Key_Return);
        EXPECT_TRUE(pressed) << "the GTK theme does not press buttons with Enter here";
    }
    // Where focus is when Enter comes: as shown, moved there, or Tabbed to from the default.
    enum class Focus { AsShown, PayButton, TabbedOnce };
    for (Focus focus : {Focus::AsShown, Focus::PayButton, Focus::TabbedOnce}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select}) {
            bool continued = false;
            QWidget* focused = nullptr;
            WhileModal(&offer, {[&] {
                                    if (focus == Focus::PayButton)
                                        offer.Button2->setFocus();
                                    if (focus == Focus::TabbedOnce)
                                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                                },
                                [&] {
                                    focused = QApplication::focusWidget();
                                    QTest::keyClick(focused, key);
                                    continued = !offer.isVisible();
                                },
                                [&] { offer.reject(); }});
            const std::string what = "focus case " + std::to_string(static_cast<int>(focus)) +
                                     ", key " + std::to_string(key);
            EXPECT_TRUE(opened.empty()) << what;
            if (focus != Focus::AsShown) {
                EXPECT_EQ(focused, offer.Button2) << what;
            }
            // Enter continues to the account, as "Not now" does.
            if (key != Qt::Key_Select) {
                EXPECT_TRUE(continued) << what;
            }
            EXPECT_FALSE(offer.Button2->isDefault()) << what;
        }
    }
    // Paying stays one deliberate key away: Space on the button.
    WhileModal(&offer,
               {[&] { offer.Button2->setFocus(); },
                [&] { QTest::keyClick(offer.Button2, Qt::Key_Space); }, [&] { offer.reject(); }});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("cmd=_xclick"), std::string::npos);
}

} // namespace
