/*
 * Carries an add from the input row to the service and reports how it ended. SendAddFromInputRow
 * takes the typed values, has CheckAddInput judge them and sends only the checked ones. RunAdd
 * then acts on the outcome: a failure leaves the row alone, while an answer, accepted or refused,
 * leads to FinishAdd.
 */
#include <string>

#include "platform/MessageBox.h"
#include "service/ActionReport.h"
#include "service/RequestFrame.h"
#include "snipes/AddInputCheck.h"
#include "snipes/ColumnLayout.h"
#include "snipes/SnipeOperations.h"
#include "text/Latin1.h"

namespace tzm
{

RequestResult SendAdd(SnipeWindow& window, const AddInput& input, const Credentials& credentials)
{
    const AppState& state = window.State();
    return SendAdd(window.Service(), window.ServiceStatusSink(), credentials, input,
                   state.MirrorEnabled.load(), state.CommentsEnabled.load());
}

// Rebuilds an add from a listed row; without a slash in its offset cell, the default mirror offset
// stands in for the row's own.
AddInput AddInputFromRow(const GridRow& row, const AppState& state)
{
    AddInput input;
    input.itemId = ToLatin1(row.cells[GridColumn::ItemId]);
    input.maxBid = ToLatin1(row.cells[GridColumn::MaxBid]);
    input.groupIndex = row.groupNumber;
    input.mainOffset = std::to_string(row.mainOffset);
    // The offset column holds main + "/" + mirror only when the listing read a mirror record.
    input.mirrorOffset = row.cells[GridColumn::Offset].contains(QLatin1Char('/'))
                             ? std::to_string(row.mirrorOffset)
                             : state.defaultOffsetMirror();
    input.comment = ToLatin1(row.comment);
    return input;
}

// Returns nothing when the window gives no input row. With problem set, the text goes there in
// place of ReportError.
std::optional<SentAdd> SendAddFromInputRow(SnipeWindow& window, const Action& action,
                                           const Credentials& credentials, std::string* problem)
{
    const std::optional<AddInput> typed = window.TakeInputRow();
    if (!typed)
        return std::nullopt;
    SentAdd sent;
    sent.input = *typed;
    // Values that are no bid, offset or group are refused here: nothing is sent, and the row
    // keeps them to be corrected.
    const AddInputCheck check = CheckAddInput(*typed, window.State().MirrorEnabled.load());
    if (!check.input) {
        if (problem != nullptr)
            *problem = check.message;
        else
            ReportError(action, check.message);
        // A local refusal counts as Failed, so RunAdd stops just as it does when the service
        // cannot be reached.
        sent.result.outcome = RequestOutcome::Failed;
        return sent;
    }
    sent.input = *check.input;
    sent.result = SendAdd(window, sent.input, credentials);
    const RequestResult& result = sent.result;
    std::string told;
    if (result.outcome == RequestOutcome::Refused) {
        told = FormatAnswerMessage(kAddRefusedFormat, result.answer);
    } else if (result.outcome == RequestOutcome::Failed) {
        told = UnreachableMessage(action, UserAction::Add, sent.input.itemId, result.transport);
    }
    // Assigned on success as well, which clears any text the caller's string held before.
    if (problem != nullptr)
        *problem = told;
    else if (!told.empty())
        ReportError(action, told);
    return sent;
}

void FinishAdd(SnipeWindow& window, const Action& action)
{
    window.Button3Click(action);
    window.State().AddRequested = 0;
    window.ResetInputRow();
}

void RunAdd(SnipeWindow& window, const Action& action)
{
    const std::optional<SentAdd> added =
        SendAddFromInputRow(window, action, window.State().credentials());
    // Without an answer the add ends here: no listing, and the typed values stay.
    if (!added || added->result.outcome == RequestOutcome::Failed)
        return;
    // The selection is asked for before FinishAdd calls Button3Click; a refused add skips it but
    // still has its row reset.
    if (added->result.outcome == RequestOutcome::Accepted)
        window.SelectAfterNextListing(added->input.itemId);
    FinishAdd(window, action);
}

} // namespace tzm
