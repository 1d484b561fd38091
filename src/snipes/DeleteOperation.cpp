#include <string>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "service/RequestFrame.h"
#include "service/ServiceSession.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{
namespace
{

constexpr std::string_view kPurgingText = "Purging completed items...";
constexpr std::string_view kPurgedMarker = "COMPLETEDPURGED";
constexpr std::string_view kPurgeRefusedFormat =
    "Could not purge completed items, API returned: %s";

} // namespace

RequestResult SendRequest(TForm1& form, std::string_view progressText, const std::string& query,
                          std::string_view marker)
{
    // The last text the frame posts is the failure when nothing arrived.
    const StatusSink panel = form.ServiceStatusSink();
    std::string lastText;
    const StatusSink status = [&](const std::string& text) {
        lastText = text;
        panel(text);
    };
    ServiceAnswer answer = CallService(form.Service(), status, progressText, query, {});
    RequestResult result;
    if (!answer.delivered) {
        result.failure = std::move(lastText);
        return result;
    }
    result.outcome =
        HasMarker(answer.answer, marker) ? RequestOutcome::Accepted : RequestOutcome::Refused;
    result.answer = std::move(answer.answer);
    return result;
}

RequestResult SendDelete(TForm1& form, std::string_view itemId)
{
    return SendRequest(form, kDeletingText, DeleteQuery(form.State().credentials(), itemId),
                       kDeletedMarker);
}

void RunDelete(TForm1& form)
{
    // The snipe chosen when the user pressed "Delete", whatever is selected by now.
    const ChosenSnipe chosen = form.TakeChosenSnipe();
    const RequestResult result = SendDelete(form, ToLatin1(chosen.row.cells[0]));
    if (EditInProgress* edit = CurrentEdit()) {
        edit->deleted = result.outcome;
        edit->chosen = chosen.row;
    }
    if (result.outcome == RequestOutcome::Refused)
        ShowError(FormatAnswerMessage(kDeleteRefusedFormat, result.answer));
}

void RunPurge(TForm1& form)
{
    const RequestResult result =
        SendRequest(form, kPurgingText, PurgeQuery(form.State().credentials()), kPurgedMarker);
    if (result.outcome == RequestOutcome::Refused)
        ShowError(FormatAnswerMessage(kPurgeRefusedFormat, result.answer));
}

} // namespace tzm
