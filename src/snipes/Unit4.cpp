/*
 * Builds and runs the modal dialog in which one snipe is edited. FormShow copies the chosen snipe
 * into the fields and sets the shared EditRow, which switches on the countdown in Tick; Tick then
 * opens or closes the fields for editing as the cut-off passes. Button1Click checks the typed
 * values and, if they pass, emits updateClicked with them and the copied snipe; it sends nothing
 * to the service itself. Closing goes through done(), which clears EditRow. The offset lists have
 * to be filled before FormShow, because it looks the snipe's offsets up in them.
 */
#include "snipes/Unit4.h"

#include <QPalette>

#include "desktop/Mnemonics.h"
#include "desktop/WindowFit.h"
#include "platform/MessageBox.h"
#include "platform/WidgetPlacement.h"
#include "service/AppState.h"
#include "snipes/AddInputCheck.h"
#include "snipes/ColumnLayout.h"
#include "snipes/CommentField.h"
#include "snipes/OffsetLists.h"
#include "snipes/TimeLeft.h"
#include "text/Latin1.h"

namespace tzm
{
namespace
{

// The position of an offset in an offset list (the settings fill the dialog's lists as the main
// window's), written as the listing stores it (an unsigned decimal number); -1 when the list
// does not hold it.
int OffsetPosition(const QComboBox* list, std::int32_t offset)
{
    // The whole entry has to match, so 6 does not find "16". The cast makes a negative offset such
    // as -1 look for "4294967295".
    return list->findText(QString::number(static_cast<quint32>(offset)));
}

void SetTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

TForm4::TForm4(AppState& state, QWidget* parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Edit your snipe"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setModal(true);
    setFixedSize(kClientWidth, kHeightWithComment);

    Label1 = Place(new QLabel(QStringLiteral("Item ID:"), this), 8, 11, 84, 13);
    Edit1 = Place(new QLineEdit(this), 96, 8, 121, 21);
    Edit1->setEnabled(false);
    Label2 = Place(new QLabel(QStringLiteral("Maximum Bid:"), this), 8, 38, 84, 13);
    Edit2 = Place(new QLineEdit(this), 96, 35, 121, 21);
    Label3 = Place(new QLabel(QStringLiteral("Group:"), this), 8, 65, 84, 13);
    ComboBox1 = Place(new QComboBox(this), 96, 62, 121, 21);
    ComboBox1->addItem(QStringLiteral("Not grouped"));
    // An entry's position equals its group number, with 0 for "Not grouped". The tests for an
    // ungrouped snipe below rely on this.
    for (int g = 1; g <= 10; ++g)
        ComboBox1->addItem(QStringLiteral("Group %1").arg(g));
    Label4 = Place(new QLabel(QStringLiteral("Offset (Main):"), this), 8, 92, 84, 13);
    ComboBox2 = Place(new QComboBox(this), 96, 89, 121, 21);
    Label5 = Place(new QLabel(QStringLiteral("Offset (Mirror):"), this), 8, 119, 84, 13);
    ComboBox3 = Place(new QComboBox(this), 96, 116, 121, 21);
    Label7 = Place(new QLabel(QStringLiteral("Comment:"), this), 8, 163, 84, 13);
    Edit3 = Place(new QLineEdit(this), 96, 160, 304, 21);
    Edit3->setMaxLength(32767);
    FollowCommentChanges(Edit3);
    Edit2->setMaxLength(32767);

    Label6 = Place(new QLabel(QStringLiteral("Time To End:"), this), 232, 11, 168, 13);
    Label6->setAlignment(Qt::AlignCenter);
    QFont bold = font();
    bold.setBold(true);
    TimeToEndLabel = Place(new QLabel(this), 232, 30, 168, 16);
    TimeToEndLabel->setTextFormat(Qt::PlainText);
    TimeToEndLabel->setFont(bold);
    TimeToEndLabel->setAlignment(Qt::AlignCenter);
    TimeToEdit = Place(new QLabel(this), 232, 62, 168, 16);
    TimeToEdit->setTextFormat(Qt::PlainText);
    TimeToEdit->setFont(bold);
    TimeToEdit->setAlignment(Qt::AlignCenter);
    QPalette red = TimeToEdit->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    TimeToEdit->setPalette(red);
    Button1 = Place(new QPushButton(QStringLiteral("Update"), this), 276, 114, 81, 25);
    Button1->setDefault(true);

    setTabOrder(Edit2, ComboBox1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, ComboBox3);
    setTabOrder(ComboBox3, Edit3);
    setTabOrder(Edit3, Button1);

    // activated fires only when the user picks an entry, not on setCurrentIndex, so FormShow has
    // to set the state of ComboBox3 itself.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { ComboBox1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    BindLabel(Label1, Edit1, QLatin1Char('I'));
    BindLabel(Label2, Edit2, QLatin1Char('M'));
    BindLabel(Label3, ComboBox1, QLatin1Char('G'));
    BindLabel(Label4, ComboBox2, QLatin1Char('O'));
    BindLabel(Label5, ComboBox3, QLatin1Char('r'));
    BindLabel(Label7, Edit3, QLatin1Char('C'));
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label7, Label6})
        FitLabelToText(label);
    MakeFixedSizeDialog(this);
}

TForm4::~TForm4()
{
    // Covers a dialog destroyed without passing through done(); a row left here would still count
    // as being edited.
    m_state.EditRow = 0;
}

void TForm4::ShowModalFor(const ChosenSnipe& snipe)
{
    // Filling comes first because FormShow fixes the height, and the centring below needs the
    // final size.
    FormShow(snipe);
    if (QWidget* over = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(over->frameGeometry().center());
        move(frame.topLeft());
    }
    FitOnScreen(this, false);
    // Blocks in its own event loop until done(), so countdown passes on the GUI thread still get
    // through meanwhile.
    exec();
}

void TForm4::SetOffsetChoices(bool mirrorEnabled)
{
    ShowOffsetChoices(ComboBox2, ComboBox3, mirrorEnabled);
}

void TForm4::FormShow(const ChosenSnipe& snipe)
{
    // Kept as a copy: the countdown and the later hand-over use the snipe as the user chose it,
    // even if a new listing changes the grid meanwhile.
    m_shownRow = snipe.row;
    m_shownGridRow = snipe.gridRow;
    m_shownLogin = snipe.login;
    m_state.EditRow = snipe.gridRow;

    Edit1->setText(m_shownRow.cells[GridColumn::ItemId]);
    Edit2->setText(m_shownRow.cells[GridColumn::MaxBid]);

    QString group = m_shownRow.cells[GridColumn::Group];
    // The grid may append a " (left" part to the group name, which the list entries lack. "Group 3
    // (left" and whatever follows is cut to "Group 3", found at position 3. A name not in the list
    // gives -1, which counts as grouped below.
    const qsizetype left = group.indexOf(QLatin1String(" (left"));
    if (left >= 0)
        group.truncate(left);
    // The group list holds the same entries as the main window's.
    ComboBox1->setCurrentIndex(ComboBox1->findText(group));

    if (m_state.MirrorEnabled.load()) {
        if (ComboBox1->currentIndex() != 0) {
            ComboBox3->setEnabled(false);
            ComboBox2->setCurrentIndex(OffsetPosition(ComboBox2, m_shownRow.mainOffset));
        } else {
            ComboBox3->setCurrentIndex(-1);
            ComboBox3->setEnabled(true);
            ComboBox2->setCurrentIndex(OffsetPosition(ComboBox2, m_shownRow.mainOffset));
            ComboBox3->setCurrentIndex(OffsetPosition(ComboBox3, m_shownRow.mirrorOffset));
        }
    } else {
        ComboBox3->setEnabled(false);
    }

    const bool comments = m_state.CommentsEnabled.load();
    // The comment row starts at y 160, so the smaller height of 180 would still show most of it;
    // the label and the field are therefore hidden as well.
    setFixedSize(kClientWidth, comments ? kHeightWithComment : kHeightWithoutComment);
    Label7->setVisible(comments);
    Edit3->setVisible(comments);
    if (comments)
        Edit3->setText(m_shownRow.comment);
}

void TForm4::ComboBox1Change()
{
    // A mirror offset can be chosen only for an ungrouped snipe with the mirror service on; Tick
    // applies the same condition.
    ComboBox3->setEnabled(ComboBox1->currentIndex() == 0 && m_state.MirrorEnabled.load());
}

void TForm4::Button1Click()
{
    // The edit deletes before it adds: values the add would refuse are refused here, before
    // anything is sent, and the dialog stays open to correct them.
    AddInput typed;
    // The check takes the offsets as the texts shown, while the hand-over below takes list
    // positions, which the main window can select in its own lists.
    typed.itemId = ToLatin1(Edit1->text());
    typed.maxBid = ToLatin1(Edit2->text());
    typed.groupIndex = ComboBox1->currentIndex();
    typed.mainOffset = ToLatin1(ComboBox2->currentText());
    typed.mirrorOffset = ToLatin1(ComboBox3->currentText());
    const AddInputCheck check = CheckAddInput(typed, m_state.MirrorEnabled.load());
    if (!check.input) {
        ShowError(check.message);
        return;
    }

    SnipeEdit edit;
    edit.itemId = Edit1->text();
    edit.maxBid = Edit2->text();
    edit.groupIndex = ComboBox1->currentIndex();
    edit.mainOffsetIndex = ComboBox2->currentIndex();
    edit.mirrorOffsetIndex = ComboBox3->currentIndex();
    edit.comment = Edit3->text();
    edit.chosen.gridRow = m_shownGridRow;
    edit.chosen.row = m_shownRow;
    edit.chosen.login = m_shownLogin;
    // A directly connected slot runs here, while the dialog is still open and EditRow still set;
    // accept() then closes it through done().
    emit updateClicked(edit);
    accept();
}

void TForm4::done(int result)
{
    // Accepting, Escape and the close button all end up here, so this one place stops the
    // countdown.
    m_state.EditRow = 0;
    QDialog::done(result);
}

void TForm4::Tick(std::int64_t serviceNow)
{
    if (m_state.EditRow.load() <= 0)
        return;
    const std::int64_t end = m_shownRow.endTime;
    SetTextIfChanged(TimeToEndLabel, FromLatin1(FormatTimeLeft(end, serviceNow)));

    // With the end at 1000 and now at 760, 240 seconds are left: between 120 and 300, so the time
    // to edit is counted to 880 and reads "2 m, 0 s". At 880 exactly 120 are left and editing
    // closes. With 300 or more left the text stays empty.
    const std::int64_t left = end - serviceNow;
    QString editText;
    if (left > kEditCutOff && left < kCountdownFrom)
        editText = QStringLiteral("Time to edit: ") +
                   FromLatin1(FormatTimeLeft(end - kEditCutOff, serviceNow));
    if (left > kEditCutOff) {
        // Enabled again on each pass, so editing reopens if the service time passed in moves back
        // before the cut-off.
        for (QWidget* w : std::initializer_list<QWidget*>{Edit2, ComboBox1, ComboBox2, Button1})
            w->setEnabled(true);
        // ComboBox3 is handled apart from the others, since enabling it with them would offer a
        // mirror offset for a grouped snipe.
        if (ComboBox1->currentIndex() == 0 && m_state.MirrorEnabled.load())
            ComboBox3->setEnabled(true);
    } else {
        for (QWidget* w :
             std::initializer_list<QWidget*>{Edit2, ComboBox1, ComboBox2, ComboBox3, Button1})
            w->setEnabled(false);
        editText = QStringLiteral("Too late to edit now!");
    }
    SetTextIfChanged(TimeToEdit, editText);
}

} // namespace tzm
