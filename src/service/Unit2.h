#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tzm
{

class TForm1;

// The credentials dialog: never modal, no cancel; closing it only hides it.
class TForm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm2(TForm1& mainWindow);

    void ShowNonModal();
    void FormShow();
    // OK: puts the typed credentials to use, remembers or forgets them, fetches the user's
    // settings and asks for a refresh.
    void Button1Click();

    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QCheckBox* CheckBox1;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TForm1& m_mainWindow;
};

} // namespace tzm
