/*
 * Sends one import request and then refreshes the grid, keeping the window's controls disabled
 * until the listing has ended. A transport failure ends the run before the listing; a refused
 * import still lists first and reports its refusal last.
 */
#include <string>

#include <memory>

#include "platform/MessageBox.h"
#include "service/ActionReport.h"
#include "service/RequestFrame.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{

void RunImport(SnipeWindow& window, bool tovakList)
{
    const UserAction kind = tovakList ? UserAction::ImportTovakList : UserAction::ImportWatchlist;
    const Action action = std::make_shared<ActionReport>(kind, window.ServiceStatusSink());
    window.DisableControlsButtonClick();
    const RequestResult result = SendImport(window.Service(), window.ServiceStatusSink(),
                                            window.State().credentials(), tovakList);
    if (result.outcome == RequestOutcome::Failed) {
        // This path returns before the shared re-enabling further down, so it has to give the
        // controls back itself or they would stay disabled.
        window.EnableControlsButtonClick();
        ReportUnreachable(action, kind, {}, result.transport);
        return;
    }

    // A listing that failed after the import keeps its failure on show.
    if (window.Button3Click(action).empty())
        window.PostStatusText(1, ImportDoneText(tovakList, result.answer));
    window.EnableControlsButtonClick();
    // Judged over a grid that already shows the current list.
    if (result.outcome == RequestOutcome::Refused)
        ReportError(action, FormatAnswerMessage(kImportRefusedFormat, result.answer,
                                                kImportMessageBufferSize));
}

} // namespace tzm
