#include <string>

#include "display/ActionReport.h"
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
    const std::string itemId = ToLatin1(chosen.row.cells[GridColumn::ItemId]);
    const RequestResult result = SendDelete(window.Service(), window.ServiceStatusSink(),
                                            window.State().credentials(), itemId);
    if (result.outcome == RequestOutcome::Refused) {
        ReportError(FormatAnswerMessage(kDeleteRefusedFormat, result.answer));
    } else if (result.outcome == RequestOutcome::Failed) {
        window.NoteActionFailure(result.failure);
        ReportUnreachable(UserAction::Delete, itemId, result.transport);
    }
    return result.outcome;
}

} // namespace tzm
