#include "app/MainWindowDesktop.h"

#include <QKeyEvent>
#include <QMenuBar>

#include "app/Unit1.h"
#include "desktop/Mnemonics.h"

namespace tzm
{
namespace
{

// The grid keeps at least this much height at the smallest window size (a few rows).
constexpr int kSmallestGridHeight = 100;
// MResize's rule: the grid ends this far above the window's outer bottom edge.
constexpr int kGridBottomGap = 75;

bool IsEnter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

MainWindowDesktop::MainWindowDesktop(TForm1& form) : QObject(&form), m_form(form)
{
    MainWindowControls controls;
    controls.itemGroup = {form.Label1, form.Edit1, form.Label2, form.Edit2, form.ComboBox1};
    controls.offsetMainLabel = form.Label3;
    controls.offsetMain = form.ComboBox2;
    controls.offsetMirrorLabel = form.Label4;
    controls.offsetMirror = form.ComboBox3;
    controls.buttons = {form.Button1, form.Button8, form.Button6, form.Button4};
    controls.commentLabel = form.Label5;
    controls.comment = form.Edit3;
    m_layout = std::make_unique<MainWindowLayout>(controls);
    m_columns = new GridColumnSizer(form.StringGrid1);

    BindLabel(form.Label1, form.Edit1, QLatin1Char('I'));
    BindLabel(form.Label2, form.Edit2, QLatin1Char('B'));
    BindLabel(form.Label3, form.ComboBox2, QLatin1Char('M'));
    BindLabel(form.Label4, form.ComboBox3, QLatin1Char('r'));
    BindLabel(form.Label5, form.Edit3, QLatin1Char('o'));
    form.ComboBox1->setAccessibleName(QStringLiteral("Group"));
    form.StringGrid1->setAccessibleName(QStringLiteral("Snipes"));
    BindKeys();
}

void MainWindowDesktop::BindKeys()
{
    // Tab and Shift+Tab move between controls; the arrows move within the grid.
    m_form.StringGrid1->setTabKeyNavigation(false);

    // Each goes the way of its button, so a disabled button (an action pending) does nothing.
    for (QLineEdit* edit : {m_form.Edit1, m_form.Edit2, m_form.Edit3})
        connect(edit, &QLineEdit::returnPressed, m_form.Button1, &QPushButton::click);
    for (QComboBox* box : {m_form.ComboBox1, m_form.ComboBox2, m_form.ComboBox3})
        box->installEventFilter(this);
    m_form.StringGrid1->installEventFilter(this);

    // F5 and Ctrl+Q are the keys of the File menu's entries.
}

bool MainWindowDesktop::eventFilter(QObject* watched, QEvent* event)
{
    if (IsEnter(event) && (watched == m_form.ComboBox1 || watched == m_form.ComboBox2 ||
                           watched == m_form.ComboBox3)) {
        m_form.Button1->click();
        return true;
    }
    if (watched == m_form.StringGrid1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        m_form.Button6->click();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

int MainWindowDesktop::LayOut()
{
    return m_layout->Apply(m_form.width());
}

void MainWindowDesktop::ApplyColumns(bool commentsEnabled)
{
    m_columns->Apply(commentsEnabled);
}

QSize MainWindowDesktop::MinimumClientSize(int designedGridTop) const
{
    // The client area's height is measured like the window's outer height in MResize's rule,
    // without the frame, which only adds to it.
    const int height =
        designedGridTop + m_layout->DropAtMinimumWidth() + kSmallestGridHeight + kGridBottomGap;
    return QSize(m_layout->MinimumWidth(), height);
}

} // namespace tzm
