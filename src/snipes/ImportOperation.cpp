#include <string>

#include <memory>

#include "display/ActionReport.h"
#include "platform/MessageBox.h"
#include "service/RequestFrame.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{

// Runs on the GUI thread, which may wait here for the service lock: no worker waits for this
// thread while it holds that lock, and every request is bounded.
void RunImport(SnipeWindow& window, bool tovakList)
{
    const UserAction action = tovakList ? UserAction::ImportTovakList : UserAction::ImportWatchlist;
    const ActionScope scope(std::make_shared<ActionReport>(action, window.ServiceStatusSink()));
    window.DisableControlsButtonClick();
    const RequestResult result = SendImport(window.Service(), window.ServiceStatusSink(),
                                            window.State().credentials(), tovakList);
    if (result.outcome == RequestOutcome::Failed) {
        window.EnableControlsButtonClick();
        ReportUnreachable(action, {}, result.transport);
        return;
    }

    window.Button3Click();
    window.PostStatusText(1, std::string(ImportTextsFor(tovakList).done));
    window.EnableControlsButtonClick();
    // Judged over a grid that already shows the current list.
    if (result.outcome == RequestOutcome::Refused)
        ReportError(
            FormatAnswerMessage(kImportRefusedFormat, result.answer, kImportMessageBufferSize));
}

} // namespace tzm
