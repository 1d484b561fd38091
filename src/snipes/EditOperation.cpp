#include <string>

#include "service/ActionReport.h"
#include "snipes/EditRestore.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{

// The service has no edit: the snipe goes back as the listing showed it.
void RestoreAfterFailedEdit(SnipeWindow& window, const GridRow& original, RequestOutcome deleted,
                            const Credentials& credentials)
{
    const RequestResult restored =
        SendAdd(window, AddInputFromRow(original, window.State()), credentials);
    ReportError(EditRestoreMessage(deleted, restored));
}

void RunEditSequence(SnipeWindow& window)
{
    // The snipe the dialog showed; the edited values are in the input row.
    const ChosenSnipe chosen = window.TakeChosenSnipe();
    // The delete, the add and any restore go out with the credentials of one login: the one
    // that listed the snipe.
    const std::optional<AppState::Login> login = LoginForChosen(window, chosen);
    if (!login)
        return;
    std::string deleteProblem;
    const RequestOutcome deleted =
        DeleteOutcomeForRestore(RunDelete(window, chosen, login->credentials, &deleteProblem));
    std::string addProblem;
    const std::optional<RequestOutcome> added =
        SendAddFromInputRow(window, login->credentials, &addProblem);
    // A snipe that may be gone and whose edited values were not taken must not get lost.
    if (added && EditNeedsRestore(deleted, *added))
        RestoreAfterFailedEdit(window, chosen.row, deleted, login->credentials);
    // What became of the snipe is the edit's one box; the reasons follow in the status bar.
    for (const std::string* problem : {&deleteProblem, &addProblem}) {
        if (!problem->empty())
            ReportError(*problem);
    }
    if (added && *added != RequestOutcome::Failed)
        FinishAdd(window);
    window.Button3Click();
}

} // namespace tzm
