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

    // A listing that failed after the import keeps its failure on show.
    if (window.Button3Click().empty())
        window.PostStatusText(1, ImportDoneText(tovakList, result.answer));
    window.EnableControlsButtonClick();
    // Judged over a grid that already shows the current list.
    if (result.outcome == RequestOutcome::Refused)
        ReportError(
            FormatAnswerMessage(kImportRefusedFormat, result.answer, kImportMessageBufferSize));
}

} // namespace tzm
