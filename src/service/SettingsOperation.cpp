#include <QStringList>

#include <memory>
#include <optional>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "dialogs/Unit6.h"
#include "display/ActionReport.h"
#include "platform/GuiThread.h"
#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "service/SettingsAnswer.h"
#include "service/SettingsFetch.h"
#include "snipes/ColumnLayout.h"
#include "snipes/ListingFetch.h"
#include "snipes/Unit4.h"

namespace tzm
{
namespace
{

constexpr int kCommentsGridTop = 88;

QStringList OffsetChoiceTexts()
{
    QStringList list;
    for (auto choice : kOffsetChoices)
        list << FromLatin1(choice);
    return list;
}

void FillOffsets(QComboBox* box, const QStringList& entries, int selected)
{
    if (box == nullptr)
        return;
    box->clear();
    box->addItems(entries);
    box->setCurrentIndex(selected);
}

void ApplyComments(TForm1& form, bool enabled)
{
    // Off changes nothing else: a comment column shown by an earlier answer stays.
    form.State().CommentsEnabled = enabled;
    if (!enabled)
        return;
    form.SetGridTop(kCommentsGridTop);
    form.Label5->show();
    form.Edit3->show();
    form.Grid().SetColumnCount(kGridColumnsWithComments);
    form.Grid().SetHeader(9, FromLatin1(kGridHeaders[9]));
    // Only these three: widths the user dragged elsewhere stay.
    const auto widths = ColumnWidths(form.StringGrid1->width(), true);
    for (int column : {7, 8, 9})
        form.StringGrid1->setColumnWidth(column, widths[column]);
}

void ApplyMirror(TForm1& form, const UserSettings& settings)
{
    form.State().MirrorEnabled = settings.mirrorEnabled;
    TForm4* editDialog = form.forms().Form4;
    QComboBox* editMain = editDialog != nullptr ? editDialog->ComboBox2 : nullptr;
    QComboBox* editMirror = editDialog != nullptr ? editDialog->ComboBox3 : nullptr;
    if (settings.mirrorEnabled) {
        const QStringList choices = OffsetChoiceTexts();
        // The edit dialog's selection is set when it opens.
        FillOffsets(form.ComboBox3, choices, -1);
        form.ComboBox3->setEnabled(true);
        FillOffsets(editMirror, choices, -1);
        if (editMirror != nullptr)
            editMirror->setEnabled(true);
        FillOffsets(form.ComboBox2, choices, -1);
        FillOffsets(editMain, choices, -1);
        form.ComboBox2->setCurrentIndex(OffsetChoiceIndex(settings.defaultOffsetMain));
        form.ComboBox3->setCurrentIndex(OffsetChoiceIndex(settings.defaultOffsetMirror));
        return;
    }
    const QStringList none{QStringLiteral("N/A")};
    const QStringList sixOnly{QStringLiteral("6")};
    FillOffsets(form.ComboBox3, none, 0);
    form.ComboBox3->setEnabled(false);
    FillOffsets(editMirror, none, 0);
    if (editMirror != nullptr)
        editMirror->setEnabled(false);
    FillOffsets(form.ComboBox2, sixOnly, 0);
    FillOffsets(editMain, sixOnly, 0);
}

// Steps 7 to 11 on the GUI thread.
void ApplySettings(TForm1& form, const UserSettings& settings)
{
    AppState& state = form.State();
    state.setAuctionHost(AcceptedAuctionHost(settings, state.auctionHost()));
    state.setDefaultOffsets(settings.defaultOffsetMain, settings.defaultOffsetMirror);
    ApplyComments(form, settings.commentsEnabled);
    ApplyMirror(form, settings);
    form.SetStatusText(1, FromLatin1(kGotSettingsText));
    if (!settings.mirrorEnabled && form.forms().Form6 != nullptr)
        form.forms().Form6->exec();
}

} // namespace

bool SettleLogin(TForm1& form, const ListingAnswers* listing)
{
    const std::shared_ptr<ActionReport> action = CurrentAction();
    if (!action || action->Action() != UserAction::Login)
        return false;
    const std::optional<std::string> held = action->TakeSettingsRefusal();
    if (!held)
        return false;
    if (listing != nullptr && listing->stage == ListingStage::MainRefused &&
        listing->main == *held) {
        // The credentials were not accepted: nothing of the previous account stays in view.
        RunOnGui(&form, [&form] { form.Grid().Clear(); });
        action->Message(FormatAnswerMessage(kLoginRefusedFormat, *held));
        return true;
    }
    action->Message(SettingsRefusedMessage(kSettingsRefusedMessage, *held));
    return false;
}

void RunGetSettings(TForm1& form)
{
    form.DisableControlsButtonClick();
    const SettingsFetch fetched =
        FetchSettings(form.Service(), form.State().credentials(), form.ServiceStatusSink());
    // A failed connection or transfer has said so in the status bar; the caller's refresh
    // request still follows and reports for itself.
    if (!fetched.delivered) {
        form.EnableControlsButtonClick();
        ReportUnreachable(UserAction::Login, {}, fetched.transport);
        return;
    }

    switch (fetched.parsed.status) {
    case SettingsParseStatus::MissingMarker: {
        form.PostStatusText(1, std::string(kSettingsRefusedStatus));
        // Within a login the listing that follows tells whether the login itself was refused;
        // until then the answer waits. Either way the two messages are one box.
        const std::shared_ptr<ActionReport> action = CurrentAction();
        if (action && action->Action() == UserAction::Login)
            action->HoldSettingsRefusal(fetched.answer);
        else
            ReportError(SettingsRefusedMessage(kSettingsRefusedMessage, fetched.answer));
        break;
    }
    case SettingsParseStatus::Malformed:
        // The marker is there but the fields cannot be read: the failed test of the marker step.
        ReportError(std::string(kSettingsMalformedMessage));
        break;
    case SettingsParseStatus::Ok:
        RunOnGui(&form, [&form, &fetched] { ApplySettings(form, fetched.parsed.settings); });
        break;
    }
    form.EnableControlsButtonClick();
}

} // namespace tzm
