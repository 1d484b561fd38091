#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace tzm
{

class TForm1;

// The price refresh interval ("Settings"). Lives as long as the main window; OK and the close
// button only hide it, and only OK applies the choice.
class TForm5 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm5(TForm1& mainWindow);
    void ShowNonModal();

    // OK: applies the selected interval and hides the dialog.
    void Button1Click();

    QLabel* Label1;
    QComboBox* ComboBox1;
    QPushButton* Button1;

private:
    TForm1& m_mainWindow;
};

} // namespace tzm
