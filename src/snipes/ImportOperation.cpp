#include <string>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "platform/MessageBox.h"
#include "service/RequestFrame.h"
#include "snipes/SnipeRequests.h"

namespace tzm
{

// Runs on the GUI thread, which may wait here for the service lock: no worker waits for this
// thread while it holds that lock, and every request is bounded.
void RunImport(TForm1& form, bool tovakList)
{
    form.DisableControlsButtonClick();
    const RequestResult result =
        SendImport(form.Service(), form.ServiceStatusSink(), form.State().credentials(), tovakList);
    if (result.outcome == RequestOutcome::Failed) {
        form.EnableControlsButtonClick();
        return;
    }

    TakeListingProblem();
    form.Button3Click();
    // A listing that failed after the import keeps its failure on show.
    if (TakeListingProblem().empty())
        form.PostStatusText(1, std::string(ImportTextsFor(tovakList).done));
    form.EnableControlsButtonClick();
    // Judged over a grid that already shows the current list.
    if (result.outcome == RequestOutcome::Refused)
        ShowError(
            FormatAnswerMessage(kImportRefusedFormat, result.answer, kImportMessageBufferSize));
}

} // namespace tzm
