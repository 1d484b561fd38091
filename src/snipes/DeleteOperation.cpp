#include <string>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "display/ActionReport.h"
#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "service/RequestFrame.h"
#include "service/ServiceSession.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{

RequestResult SendDelete(TForm1& form, std::string_view itemId)
{
    return SendDelete(form.Service(), form.ServiceStatusSink(), form.State().credentials(), itemId);
}

void RunDelete(TForm1& form)
{
    // The snipe chosen when the user pressed "Delete", whatever is selected by now.
    const ChosenSnipe chosen = form.TakeChosenSnipe();
    const RequestResult result = SendDelete(form, ToLatin1(chosen.row.cells[0]));
    if (EditInProgress* edit = CurrentEdit()) {
        edit->deleted = result.outcome;
        edit->chosen = chosen.row;
    }
    if (result.outcome == RequestOutcome::Refused) {
        ReportError(FormatAnswerMessage(kDeleteRefusedFormat, result.answer));
    } else if (result.outcome == RequestOutcome::Failed) {
        form.NoteActionFailure(result.failure);
        ReportUnreachable(UserAction::Delete, ToLatin1(chosen.row.cells[0]), result.transport);
    }
}

void RunPurge(TForm1& form)
{
    const RequestResult result =
        SendPurge(form.Service(), form.ServiceStatusSink(), form.State().credentials());
    if (result.outcome == RequestOutcome::Refused) {
        ReportError(FormatAnswerMessage(kPurgeRefusedFormat, result.answer));
    } else if (result.outcome == RequestOutcome::Failed) {
        form.NoteActionFailure(result.failure);
        ReportUnreachable(UserAction::Purge, {}, result.transport);
    }
}

} // namespace tzm
