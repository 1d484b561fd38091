/*
 * Wires the windows together through signals and slots, with the main window at the centre: it
 * asks for dialogs to open and passes them data, and three of them report back to it. The one link
 * that bypasses it carries the user name from the credentials dialog to the mirror offer.
 * ConnectForms should run once per set of windows, as after a second call each slot would run
 * twice per signal.
 */
#include "app/Forms.h"

#include "app/Unit1.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit6.h"
#include "prices/Unit5.h"
#include "service/CredentialsStartup.h"
#include "service/Unit2.h"
#include "snipes/Unit4.h"
#include "upload/Unit7.h"

namespace tzm
{

void ConnectForms(const Forms& forms)
{
    TForm1* main = forms.Form1;
    if (main == nullptr)
        return;
    // Direct connections throughout: every signal here is emitted on the GUI thread, and the
    // receiver runs before the sender goes on, as a call would.
    constexpr auto direct = Qt::DirectConnection;
    if (TForm2* credentials = forms.Form2) {
        QObject::connect(main, &TForm1::credentialsDialogRequested, credentials,
                         &TForm2::ShowNonModal, direct);
        QObject::connect(main, &TForm1::credentialsLoaded, credentials, &TForm2::ShowCredentials,
                         direct);
        // With no credentials entered, CredentialsEntered asks for the dialog again, so
        // ShowNonModal then runs while the dialog is still emitting this signal.
        QObject::connect(credentials, &TForm2::credentialsEntered, main,
                         &TForm1::CredentialsEntered, direct);
        // Passing main as the context ends the connection with that window, so the lambda's
        // captured pointer is not used after it.
        QObject::connect(
            credentials, &TForm2::rememberStarted, main,
            [main] {
                main->DisableControlsButtonClick();
                main->SetStatusText(1, QString::fromLatin1(kKeyringWaitAtOk));
            },
            direct);
        if (TForm6* offer = forms.Form6) {
            // textChanged reports later edits only, so the text already there is handed over
            // first.
            offer->SetUserName(credentials->Edit1->text());
            QObject::connect(credentials->Edit1, &QLineEdit::textChanged, offer,
                             &TForm6::SetUserName, direct);
        }
    }
    // exec runs its own event loop, so the emit in the main window returns only once the dialog
    // closes.
    if (TForm3* about = forms.Form3)
        QObject::connect(main, &TForm1::aboutRequested, about, &QDialog::exec, direct);
    if (TForm4* edit = forms.Form4) {
        QObject::connect(main, &TForm1::editDialogRequested, edit, &TForm4::ShowModalFor, direct);
        QObject::connect(main, &TForm1::offsetChoicesChanged, edit, &TForm4::SetOffsetChoices,
                         direct);
        QObject::connect(main, &TForm1::countdownTicked, edit, &TForm4::Tick, direct);
        QObject::connect(edit, &TForm4::updateClicked, main, &TForm1::StartEdit, direct);
    }
    if (TForm5* preferences = forms.Form5)
        QObject::connect(main, &TForm1::preferencesRequested, preferences, &TForm5::ShowNonModal,
                         direct);
    if (TForm6* offer = forms.Form6)
        QObject::connect(main, &TForm1::mirrorOfferDue, offer, &QDialog::exec, direct);
    if (TForm7* upload = forms.Form7) {
        QObject::connect(main, &TForm1::uploadToolRequested, upload, &QDialog::exec, direct);
        QObject::connect(upload, &TForm7::uploadFinished, main, &TForm1::Button4Click, direct);
    }
}

} // namespace tzm
