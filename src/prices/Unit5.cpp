/*
 * Builds the dialog that sets the price refresh interval and keeps its list in step with the
 * applied choice. Showing it notes the selected index; dismissing it puts that index back, while
 * OK hands the choice to the main window.
 */
#include "prices/Unit5.h"

#include <QFont>

#include "desktop/Mnemonics.h"
#include "desktop/WindowFit.h"
#include "prices/RefreshInterval.h"
#include "text/Latin1.h"

namespace tzm
{

TForm5::TForm5(PriceHost& mainWindow) : QDialog(mainWindow.PriceWindow()), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(false);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(272, 114);

    Label1 = new QLabel(QStringLiteral("Price refresh interval: "), this);
    Label1->setGeometry(16, 12, 240, 16);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(false);
    // Added in table order, so that the combo box index is the one RefreshChoiceForIndex expects.
    for (std::string_view item : kRefreshIntervalItems)
        ComboBox1->addItem(FromLatin1(item));
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setGeometry(16, 32, 240, 22);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(58, 74, 75, 25);
    Button1->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(139, 74, 75, 25);
    setTabOrder(ComboBox1, Button1);
    setTabOrder(Button1, CancelButton);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(CancelButton, &QPushButton::clicked, this, &TForm5::reject);
    BindLabel(Label1, ComboBox1, QLatin1Char('r'));
    MakeFixedSizeDialog(this);
}

void TForm5::ShowNonModal()
{
    show();
    raise();
    activateWindow();
}

void TForm5::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_shownChoice = ComboBox1->currentIndex();
}

void TForm5::reject()
{
    // While hidden, m_shownChoice can be older than the applied choice: opened at 0 and confirmed
    // at 4, it still holds 0, and restoring it would undo the selection.
    if (isVisible())
        ComboBox1->setCurrentIndex(m_shownChoice);
    QDialog::reject();
}

void TForm5::Button1Click()
{
    m_mainWindow.ApplyRefreshChoice(RefreshChoiceForIndex(ComboBox1->currentIndex()));
    // Not reject(), which would put the list back to the old choice.
    hide();
}

} // namespace tzm
