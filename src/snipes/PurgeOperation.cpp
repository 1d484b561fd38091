/*
 * Sends the purge request with the window's credentials and reports a refusal with the service's
 * answer or a failure as unreachable; any other outcome passes without a report here.
 */
#include "platform/MessageBox.h"
#include "service/ActionReport.h"
#include "service/RequestFrame.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{

void RunPurge(SnipeWindow& window, const Action& action)
{
    const RequestResult result =
        SendPurge(window.Service(), window.ServiceStatusSink(), window.State().credentials());
    if (result.outcome == RequestOutcome::Refused) {
        ReportError(action, FormatAnswerMessage(kPurgeRefusedFormat, result.answer));
    } else if (result.outcome == RequestOutcome::Failed) {
        window.NoteActionFailure(result.failure);
        ReportUnreachable(action, UserAction::Purge, {}, result.transport);
    }
}

} // namespace tzm
