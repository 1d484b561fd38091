#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "prices/PriceHost.h"

namespace tzm
{

// The price refresh interval ("Settings"). Lives as long as the main window; OK, Cancel, Escape
// and the close button only hide it, and only OK applies the choice; the others put the list
// back to the choice it showed.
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
    QPushButton* CancelButton;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    PriceHost& m_mainWindow;
    int m_shownChoice = 0; // the list's choice when the dialog came up
};

} // namespace tzm
