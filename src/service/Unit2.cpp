#include "service/Unit2.h"

#include "desktop/Mnemonics.h"
#include "desktop/WindowFit.h"
#include "platform/MessageBox.h"
#include "service/AppState.h"
#include "service/CredentialsStore.h"
#include "service/CredentialsWorker.h"
#include "service/FormEncoding.h"
#include "text/Latin1.h"

namespace tzm
{

TForm2::TForm2(AppState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_worker(std::make_unique<CredentialsWorker>(this))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Credentials"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setModal(false);
    setFixedSize(249, 153);

    Label1 = new QLabel(QStringLiteral("Tovak Username:"), this);
    Label1->setGeometry(8, 27, 82, 13);
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(117, 24, 121, 21);
    Label2 = new QLabel(QStringLiteral("Tovak Password:"), this);
    Label2->setGeometry(8, 62, 80, 13);
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(117, 59, 121, 21);
    Edit2->setEchoMode(QLineEdit::Password);
    // One character is one byte of 8-bit text, so this keeps both within the typed limit.
    Edit1->setMaxLength(static_cast<int>(kCredentialLimit));
    Edit2->setMaxLength(static_cast<int>(kCredentialLimit));
    CheckBox1 = new QCheckBox(QStringLiteral("Remember my login"), this);
    CheckBox1->setGeometry(72, 86, 153, 17);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(46, 109, 75, 25);
    Button1->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(127, 109, 75, 25);
    // The layout's order: the box sits between the password and OK.
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, CheckBox1);
    setTabOrder(CheckBox1, Button1);
    setTabOrder(Button1, CancelButton);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(CancelButton, &QPushButton::clicked, this, &TForm2::reject);

    BindLabel(Label1, Edit1, QLatin1Char('U'));
    BindLabel(Label2, Edit2, QLatin1Char('P'));
    FitLabelToText(Label1);
    FitLabelToText(Label2);
    MakeFixedSizeDialog(this);
}

TForm2::~TForm2()
{
    m_worker->Stop();
}

void TForm2::ShowNonModal()
{
    show();
    raise();
    activateWindow();
}

void TForm2::ShowCredentials(const QString& userName, const QString& password)
{
    Edit1->setText(userName);
    Edit2->setText(password);
    // Shown while open, they are what Cancel goes back to.
    if (isVisible()) {
        m_shownUserName = userName;
        m_shownPassword = password;
    }
}

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FitOnScreen(this, false);
    // Each time, also when opened again from the menu: typing starts with the user name.
    Edit1->setFocus(Qt::OtherFocusReason);
    FormShow();
    m_shownUserName = Edit1->text();
    m_shownPassword = Edit2->text();
    m_shownRemember = CheckBox1->isChecked();
}

void TForm2::hideEvent(QHideEvent* event)
{
    m_shownUserName.clear();
    m_shownPassword.clear();
    QDialog::hideEvent(event);
}

void TForm2::reject()
{
    if (isVisible()) {
        Edit1->setText(m_shownUserName);
        Edit2->setText(m_shownPassword);
        CheckBox1->setChecked(m_shownRemember);
    }
    QDialog::reject();
}

void TForm2::FormShow()
{
    if (CredentialsFileOpens())
        CheckBox1->setChecked(true);
}

void TForm2::Button1Click()
{
    hide();
    const std::string password = ToLatin1(Edit2->text());
    const std::string userName = ToLatin1(Edit1->text());
    Credentials credentials;
    credentials.encodedPassword = FormEncode(password);
    credentials.encodedUserName = FormEncode(userName);
    m_state.setCredentials(credentials);

    // Nothing to log in with: no file work either, so a login remembered earlier stays as it was
    // and an empty line never reaches tovak.ini. The window says "Log in first".
    if (!m_state.hasCredentials()) {
        emit credentialsEntered(QString());
        return;
    }
    if (!CheckBox1->isChecked()) {
        // Forgetting is file work only: no keyring to wait for.
        const RememberResult forgotten = RememberCredentials(credentials, false);
        emit credentialsEntered(QString::fromStdString(forgotten.statusText));
        return;
    }
    Button1->setEnabled(false);
    emit rememberStarted();
    m_worker->Run<RememberResult>(
        [credentials](const KeyringCancel& cancel) {
            return RememberCredentials(credentials, true, kCredentialsPath, &cancel);
        },
        [this](const RememberResult& remembered) {
            Button1->setEnabled(true);
            emit credentialsEntered(QString::fromStdString(remembered.statusText));
            if (remembered.notRemembered)
                ShowError(remembered.statusText);
        });
}

} // namespace tzm
