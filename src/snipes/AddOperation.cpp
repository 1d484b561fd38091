#include <string>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "display/ActionReport.h"
#include "platform/GuiThread.h"
#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "service/RequestFrame.h"
#include "snipes/SnipeGridModel.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{

std::optional<AddInput> TakeInputRow(TForm1& form)
{
    const bool comments = form.State().CommentsEnabled.load();
    AddInput input;
    const bool taken = RunOnGui(&form, [&] {
        input.itemId = ToLatin1(form.Edit1->text());
        input.maxBid = ToLatin1(form.Edit2->text());
        input.groupIndex = form.ComboBox1->currentIndex();
        // A list without a selection shows no text, and the request carries an empty value.
        input.mainOffset = ToLatin1(form.ComboBox2->currentText());
        input.mirrorOffset = ToLatin1(form.ComboBox3->currentText());
        if (comments)
            input.comment = ToLatin1(form.Edit3->text());
    });
    if (!taken)
        return std::nullopt;
    return input;
}

void ResetInputRow(TForm1& form)
{
    RunOnGui(&form, [&form] {
        form.Edit1->clear();
        form.Edit2->setText(QStringLiteral("0.00"));
        form.Edit3->clear();
        form.ComboBox1->setCurrentIndex(0);
    });
}

RequestResult SendAdd(TForm1& form, const AddInput& input)
{
    const AppState& state = form.State();
    return SendAdd(form.Service(), form.ServiceStatusSink(), state.credentials(), input,
                   state.MirrorEnabled.load(), state.CommentsEnabled.load());
}

AddInput AddInputFromRow(const GridRow& row, const AppState& state)
{
    AddInput input;
    input.itemId = ToLatin1(row.cells[0]);
    input.maxBid = ToLatin1(row.cells[4]);
    input.groupIndex = row.groupNumber;
    input.mainOffset = std::to_string(row.mainOffset);
    // Column 5 holds main + "/" + mirror only when the listing read a mirror record for the row.
    input.mirrorOffset = row.cells[5].contains(QLatin1Char('/')) ? std::to_string(row.mirrorOffset)
                                                                 : state.defaultOffsetMirror();
    input.comment = ToLatin1(row.comment);
    return input;
}

void RunAdd(TForm1& form)
{
    const std::optional<AddInput> input = TakeInputRow(form);
    if (!input)
        return;
    const RequestResult result = SendAdd(form, *input);
    // Within an edit whose delete went through, a snipe that is not taken must not get lost;
    // what became of it is the edit's one box, and why the add failed follows in the status bar.
    const EditInProgress* edit = CurrentEdit();
    if (edit != nullptr && edit->deleted == RequestOutcome::Accepted && edit->chosen &&
        result.outcome != RequestOutcome::Accepted)
        RestoreAfterFailedEdit(form, *edit->chosen);
    if (result.outcome == RequestOutcome::Refused)
        ReportError(FormatAnswerMessage(kAddRefusedFormat, result.answer));
    else if (result.outcome == RequestOutcome::Failed)
        ReportUnreachable(UserAction::Add, input->itemId, result.transport);
    // Without an answer the add ends here: no listing, and the typed values stay.
    if (result.outcome == RequestOutcome::Failed)
        return;
    form.Button3Click();
    form.State().AddRequested = 0;
    ResetInputRow(form);
}

} // namespace tzm
