#include <string>

#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "service/RequestFrame.h"
#include "snipes/ColumnLayout.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{

RequestOutcome RunDelete(SnipeWindow& window, const ChosenSnipe& chosen)
{
    // The snipe chosen when the user pressed "Delete", whatever is selected by now.
    const RequestResult result =
        SendDelete(window.Service(), window.ServiceStatusSink(), window.State().credentials(),
                   ToLatin1(chosen.row.cells[GridColumn::ItemId]));
    if (result.outcome == RequestOutcome::Refused)
        ShowError(FormatAnswerMessage(kDeleteRefusedFormat, result.answer));
    else if (result.outcome == RequestOutcome::Failed)
        window.NoteActionFailure(result.failure);
    return result.outcome;
}

} // namespace tzm
