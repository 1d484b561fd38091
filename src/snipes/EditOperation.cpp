#include <string>

#include "service/ActionReport.h"
#include "snipes/EditRestore.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{

// The service has no edit: the snipe goes back as the listing showed it. An edited add whose
// answer was cut may have been carried out: unless putting the old snipe back was taken (which
// shows it was not), what became of the edit is not known until the listing.
void RestoreAfterFailedEdit(SnipeWindow& window, const Action& action, const GridRow& original,
                            RequestOutcome deleted, const Credentials& credentials,
                            const SentAdd& added)
{
    const RequestResult restored =
        SendAdd(window, AddInputFromRow(original, window.State()), credentials);
    const bool addMayHaveBeenApplied =
        added.result.outcome == RequestOutcome::Failed && added.result.transport.requestSent;
    if (addMayHaveBeenApplied && restored.outcome != RequestOutcome::Accepted)
        ReportError(action, EditUnknownMessage(added.input.itemId, added.result.transport.cause));
    else
        ReportError(action, EditRestoreMessage(deleted, restored));
}

// After the listing that follows an edit whose outcome was not known: the status bar and the
// activity log say what the service holds.
void SettleUnknownEdit(SnipeWindow& window, const SentAdd& added)
{
    const std::optional<GridRow> listed = window.ListedRow(added.input.itemId);
    const AppState& state = window.State();
    const bool applied =
        listed && ListedAsSent(added.input, AddInputFromRow(*listed, state),
                               state.MirrorEnabled.load(), state.CommentsEnabled.load());
    window.PostStatusText(1, EditSettledText(added.input.itemId, applied));
}

void RunEditSequence(SnipeWindow& window, const Action& action)
{
    // The snipe the dialog showed; the edited values are in the input row.
    const ChosenSnipe chosen = window.TakeChosenSnipe();
    // The delete, the add and any restore go out with the credentials of one login: the one
    // that listed the snipe.
    const std::optional<AppState::Login> login = LoginForChosen(window, chosen);
    if (!login)
        return;
    std::string deleteProblem;
    const RequestOutcome deleted = DeleteOutcomeForRestore(
        RunDelete(window, action, chosen, login->credentials, &deleteProblem));
    std::string addProblem;
    const std::optional<SentAdd> added =
        SendAddFromInputRow(window, action, login->credentials, &addProblem);
    const bool unknown = added && added->result.outcome == RequestOutcome::Failed &&
                         added->result.transport.requestSent;
    // A snipe that may be gone and whose edited values were not taken must not get lost.
    if (added && EditNeedsRestore(deleted, added->result.outcome))
        RestoreAfterFailedEdit(window, action, chosen.row, deleted, login->credentials, *added);
    else if (unknown)
        ReportError(action, EditUnknownMessage(added->input.itemId, added->result.transport.cause));
    // What became of the snipe is the edit's one box; the reasons follow in the status bar.
    for (const std::string* problem : {&deleteProblem, &addProblem}) {
        if (!problem->empty())
            ReportError(action, *problem);
    }
    if (added && added->result.outcome != RequestOutcome::Failed)
        FinishAdd(window, action);
    const std::string listingProblem = window.Button3Click(action);
    if (unknown && listingProblem.empty())
        SettleUnknownEdit(window, *added);
}

} // namespace tzm
