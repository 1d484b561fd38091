#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tzm
{

class AppState;

// The credentials dialog: never modal, no cancel; closing it only hides it.
class TForm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm2(AppState& state, QWidget* parent = nullptr);

    void ShowNonModal();
    // The remembered login read at start-up, shown as if typed.
    void ShowCredentials(const QString& userName, const QString& password);
    void FormShow();
    // OK: puts the typed credentials to use, remembers or forgets them, then credentialsEntered
    // (the main window fetches the user's settings and asks for a refresh).
    void Button1Click();

    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QCheckBox* CheckBox1;
    QPushButton* Button1;

signals:
    // rememberNote: what the status bar says about remembering the login; empty: nothing.
    void credentialsEntered(const QString& rememberNote);

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppState& m_state; // outlives the windows
};

} // namespace tzm
