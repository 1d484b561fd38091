/*
 * Deletes the snipe the user chose, provided the login that listed it is still the current one.
 * The edit sequence uses the same two steps, but collects the problem text instead of having it
 * reported at once.
 */
#include <string>

#include "platform/MessageBox.h"
#include "service/ActionReport.h"
#include "service/RequestFrame.h"
#include "snipes/ColumnLayout.h"
#include "snipes/SnipeOperations.h"
#include "text/Latin1.h"

namespace tzm
{

std::optional<AppState::Login> LoginForChosen(SnipeWindow& window, const ChosenSnipe& chosen)
{
    // One copy serves both the check and the returned credentials, so a login changed in between
    // cannot mix the two.
    AppState::Login login = window.State().login();
    if (chosen.login == login.number)
        return login;
    window.PostStatusText(1, std::string(kOtherLoginText));
    return std::nullopt;
}

RequestResult RunDelete(SnipeWindow& window, const Action& action, const ChosenSnipe& chosen,
                        const Credentials& credentials, std::string* problem)
{
    // The snipe chosen when the user pressed "Delete", whatever is selected by now.
    const std::string itemId = ToLatin1(chosen.row.cells[GridColumn::ItemId]);
    const RequestResult result =
        SendDelete(window.Service(), window.ServiceStatusSink(), credentials, itemId);
    // Stays empty when the delete was accepted, which callers read as no problem.
    std::string told;
    if (result.outcome == RequestOutcome::Refused) {
        told = FormatAnswerMessage(kDeleteRefusedFormat, result.answer);
    } else if (result.outcome == RequestOutcome::Failed) {
        window.NoteActionFailure(result.failure);
        told = UnreachableMessage(action, UserAction::Delete, itemId, result.transport);
    }
    // A caller that passes a string gets the text, or an empty one on success, and must report it
    // itself; with null it is reported here.
    if (problem != nullptr)
        *problem = told;
    else if (!told.empty())
        ReportError(action, told);
    return result;
}

void RunChosenDelete(SnipeWindow& window, const Action& action, const ChosenSnipe& chosen)
{
    if (const std::optional<AppState::Login> login = LoginForChosen(window, chosen))
        RunDelete(window, action, chosen, login->credentials);
}

} // namespace tzm
