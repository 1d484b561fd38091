#include "app/Operations.h"
#include "app/Unit1.h"
#include "platform/Latin1.h"
#include "service/CredentialsStore.h"
#include "service/FormEncoding.h"
#include "service/Unit2.h"

namespace tzm
{

bool LoadCredentialsAtStartup(TForm1& form)
{
    const CredentialsLoad load = LoadCredentialsFile();
    // A file without both values (an empty line among them) logs nobody in: the dialog asks.
    if (!load.opened || !load.loaded)
        return false;
    const LoadedCredentials& loaded = *load.loaded;
    if (loaded.passwordNotOpened) {
        // Nothing is sent: the dialog asks, with the user name filled in and the reason shown.
        if (TForm2* dialog = form.forms().Form2) {
            dialog->Edit1->setText(FromLatin1(FormDecode(loaded.encodedUserName)));
            dialog->Edit2->clear();
        }
        form.SetStatusText(1, QString::fromStdString(load.statusText));
        return false;
    }
    form.State().setCredentials(Credentials{loaded.encodedUserName, loaded.encodedPassword});
    // An old file's scrambled password line needs no note here: OK always writes the
    // protected form.
    if (TForm2* dialog = form.forms().Form2) {
        dialog->Edit1->setText(FromLatin1(FormDecode(loaded.encodedUserName)));
        dialog->Edit2->setText(FromLatin1(FormDecode(loaded.encodedPassword)));
    }
    return true;
}

} // namespace tzm
