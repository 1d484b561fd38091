#include "service/SettingsOperation.h"

#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "service/ActionReport.h"
#include "service/ServiceWindow.h"
#include "service/SettingsAnswer.h"
#include "service/SettingsFetch.h"

namespace tzm
{
namespace
{

// The answer's steps after the marker, on the GUI thread. Returns what the window's change
// needs told.
std::string ApplySettings(ServiceWindow& window, const UserSettings& settings)
{
    AppState& state = window.State();
    state.setAuctionHost(AcceptedAuctionHost(settings, state.auctionHost()));
    state.setDefaultOffsets(settings.defaultOffsetMain, settings.defaultOffsetMirror);
    state.CommentsEnabled = settings.commentsEnabled;
    state.MirrorEnabled = settings.mirrorEnabled;
    std::string note = window.ShowUserSettings(settings);
    window.PostStatusText(1, std::string(kGotSettingsText));
    if (!settings.mirrorEnabled)
        window.OfferMirrorSubscription();
    return note;
}

} // namespace

void RunGetSettings(ServiceWindow& window, const Action& action,
                    const std::function<bool()>& stillWanted)
{
    window.DisableControlsButtonClick();
    const SettingsFetch fetched = FetchSettings(window.Service(), window.State().credentials(),
                                                window.ServiceStatusSink(), stillWanted);
    if (stillWanted && !stillWanted())
        return;
    // A failed connection or transfer has said so in the status bar; the caller's refresh
    // request still follows and reports for itself.
    if (!fetched.delivered) {
        window.EnableControlsButtonClick();
        ReportUnreachable(action, UserAction::Login, {}, fetched.transport);
        return;
    }

    switch (fetched.parsed.status) {
    case SettingsParseStatus::MissingMarker: {
        window.PostStatusText(1, std::string(kSettingsRefusedStatus));
        // Within a login the listing that follows tells whether the login itself was refused
        // (SettleLogin); until then the answer waits. Either way the two messages are one box.
        if (action && action->Action() == UserAction::Login)
            action->HoldSettingsRefusal(fetched.answer);
        else
            ReportError(action, SettingsRefusedMessage(kSettingsRefusedMessage, fetched.answer));
        break;
    }
    case SettingsParseStatus::Malformed:
        // The marker is there but the fields cannot be read: the failed test of the marker step.
        ReportError(action, std::string(kSettingsMalformedMessage));
        break;
    case SettingsParseStatus::Ok: {
        std::string note;
        RunOnGui(window.GuiContext(), [&window, &fetched, &note] {
            note = ApplySettings(window, fetched.parsed.settings);
        });
        // Within a login its one box; the status bar would lose it to the listing at once.
        if (!note.empty())
            ReportError(action, note);
        break;
    }
    }
    window.EnableControlsButtonClick();
}

} // namespace tzm
