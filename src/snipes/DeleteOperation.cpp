#include <string>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "service/RequestFrame.h"
#include "service/ServiceSession.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{

bool ChosenUnderAnotherLogin(TForm1& form, const ChosenSnipe& chosen,
                             const AppState::Login& login)
{
    if (chosen.login == login.number)
        return false;
    form.PostStatusText(1, std::string(kOtherLoginText));
    return true;
}

void RunDelete(TForm1& form)
{
    // The snipe chosen when the user pressed "Delete", whatever is selected by now, and only
    // with the credentials of the login that listed it.
    const ChosenSnipe chosen = form.TakeChosenSnipe();
    const AppState::Login login = RequestLogin(form.State());
    if (ChosenUnderAnotherLogin(form, chosen, login))
        return;
    const RequestResult result = SendDelete(form.Service(), form.ServiceStatusSink(),
                                            login.credentials, ToLatin1(chosen.row.cells[0]));
    if (EditInProgress* edit = CurrentEdit()) {
        edit->deleted = result.outcome;
        edit->chosen = chosen.row;
    }
    if (result.outcome == RequestOutcome::Refused)
        ShowError(FormatAnswerMessage(kDeleteRefusedFormat, result.answer));
    else if (result.outcome == RequestOutcome::Failed)
        form.NoteActionFailure(result.failure);
}

void RunPurge(TForm1& form)
{
    const RequestResult result =
        SendPurge(form.Service(), form.ServiceStatusSink(), form.State().credentials());
    if (result.outcome == RequestOutcome::Refused)
        ShowError(FormatAnswerMessage(kPurgeRefusedFormat, result.answer));
    else if (result.outcome == RequestOutcome::Failed)
        form.NoteActionFailure(result.failure);
}

} // namespace tzm
