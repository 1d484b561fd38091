#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace tzm
{

class AppState;
class CredentialsWorker;

// The credentials dialog: never modal. Cancel, Escape and the close button hide it as it was
// shown: nothing is applied, and the fields go back to what they showed.
class TForm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm2(AppState& state, QWidget* parent = nullptr);
    ~TForm2() override; // cancels a keyring wait of OK

    void ShowNonModal();
    // The remembered login read at start-up, shown as if typed.
    void ShowCredentials(const QString& userName, const QString& password);
    void FormShow();
    // OK: puts the typed credentials to use, remembers or forgets them, then credentialsEntered
    // (the main window fetches the user's settings and asks for a refresh). Remembering asks
    // the keyring, which may prompt for its unlock: that runs off the GUI thread, after
    // rememberStarted, with OK disabled, and credentialsEntered follows once it is over. A login
    // that was not remembered is said in an error box as well. With a field left empty the file
    // is neither written nor removed.
    void Button1Click();

    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QCheckBox* CheckBox1;
    QPushButton* Button1;
    QPushButton* CancelButton;

signals:
    // rememberNote: what the status bar says about remembering the login; empty: nothing.
    void credentialsEntered(const QString& rememberNote);
    // OK waits for the keyring (kKeyringWaitAtOk); credentialsEntered ends the wait.
    void rememberStarted();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    AppState& m_state; // outlives the windows
    std::unique_ptr<CredentialsWorker> m_worker;
    // What the fields showed when the dialog came up; held only while it is shown.
    QString m_shownUserName;
    QString m_shownPassword;
    bool m_shownRemember = false;
};

} // namespace tzm
