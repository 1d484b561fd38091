#include <string>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "display/ActionReport.h"
#include "platform/MessageBox.h"
#include "service/RequestFrame.h"
#include "snipes/SnipeRequests.h"

namespace tzm
{

// Runs on the GUI thread, which may wait here for the service lock: no worker waits for this
// thread while it holds that lock, and every request is bounded.
void RunImport(TForm1& form, bool tovakList)
{
    const UserAction action = tovakList ? UserAction::ImportTovakList : UserAction::ImportWatchlist;
    const ActionScope scope(std::make_shared<ActionReport>(action, form.ServiceStatusSink()));
    form.DisableControlsButtonClick();
    const RequestResult result =
        SendImport(form.Service(), form.ServiceStatusSink(), form.State().credentials(), tovakList);
    if (result.outcome == RequestOutcome::Failed) {
        form.EnableControlsButtonClick();
        ReportUnreachable(action, {}, result.transport);
        return;
    }

    form.Button3Click();
    form.PostStatusText(1, std::string(ImportTextsFor(tovakList).done));
    form.EnableControlsButtonClick();
    // Judged over a grid that already shows the current list.
    if (result.outcome == RequestOutcome::Refused)
        ReportError(
            FormatAnswerMessage(kImportRefusedFormat, result.answer, kImportMessageBufferSize));
}

} // namespace tzm
