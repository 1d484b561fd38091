#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "prices/PriceHost.h"

namespace tzm
{

// The price refresh interval ("Settings"). Lives as long as the main window; OK and the close
// button only hide it, and only OK applies the choice.
class TForm5 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm5(PriceHost& mainWindow);
    void ShowNonModal();

    // OK: applies the selected interval and hides the dialog.
    void Button1Click();

    QLabel* Label1;
    QComboBox* ComboBox1;
    QPushButton* Button1;

private:
    PriceHost& m_mainWindow;
};

} // namespace tzm
