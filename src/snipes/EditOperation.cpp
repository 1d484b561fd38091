#include <string>

#include "display/ActionReport.h"
#include "service/RequestFrame.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{
namespace
{

constexpr std::string_view kRestoredText =
    "The edit was not applied: the snipe keeps its previous values.";
constexpr std::string_view kNotRestoredFormat =
    "The edit was not applied, and the snipe could not be added back with its previous values, "
    "API returned: %s";
constexpr std::string_view kNotRestoredPrefix =
    "The edit was not applied, and the snipe could not be added back with its previous values: ";

} // namespace

// The service has no edit: a refused or failed add after the delete would lose the snipe, so
// it goes back as the listing showed it.
void RestoreAfterFailedEdit(SnipeWindow& window, const GridRow& original)
{
    const RequestResult restored = SendAdd(window, AddInputFromRow(original, window.State()));
    switch (restored.outcome) {
    case RequestOutcome::Accepted:
        ReportError(std::string(kRestoredText));
        break;
    case RequestOutcome::Refused:
        ReportError(FormatAnswerMessage(kNotRestoredFormat, restored.answer));
        break;
    case RequestOutcome::Failed:
        ReportError(FormatAnswerMessage(std::string(kNotRestoredPrefix) + "%s", restored.failure));
        break;
    }
}

void RunEditSequence(SnipeWindow& window)
{
    // The snipe the dialog showed; the edited values are in the input row.
    const ChosenSnipe chosen = window.TakeChosenSnipe();
    const RequestOutcome deleted = RunDelete(window, chosen);
    std::string addProblem;
    const std::optional<RequestOutcome> added = SendAddFromInputRow(window, &addProblem);
    // A snipe that is gone and whose edited values were not taken must not get lost.
    if (deleted == RequestOutcome::Accepted && added && *added != RequestOutcome::Accepted)
        RestoreAfterFailedEdit(window, chosen.row);
    // After what became of the snipe, which is the edit's one box: why the add was not taken.
    if (!addProblem.empty())
        ReportError(addProblem);
    if (added && *added != RequestOutcome::Failed)
        FinishAdd(window);
    window.Button3Click();
}

} // namespace tzm
