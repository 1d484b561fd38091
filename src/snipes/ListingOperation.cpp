#include <memory>
#include <optional>
#include <string>

#include "display/ActionReport.h"
#include "display/ActivityLog.h"
#include "platform/GuiThread.h"
#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "service/SettingsFetch.h"
#include "snipes/ListingFetch.h"
#include "snipes/ListingParser.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{

bool SettleLogin(SnipeWindow& window, const ListingAnswers* listing)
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
        RunOnGui(window.GuiContext(), [&window] { window.Grid().Clear(); });
        action->Message(FormatAnswerMessage(kLoginRefusedFormat, *held));
        return true;
    }
    action->Message(SettingsRefusedMessage(kSettingsRefusedMessage, *held));
    return false;
}

void RunListing(SnipeWindow& window)
{
    AppState& state = window.State();
    const Credentials credentials = state.credentials();
    const bool comments = state.CommentsEnabled.load();

    const ListingAnswers fetched =
        FetchListing(window.Service(), credentials, comments, window.ServiceStatusSink(),
                     [&] { return window.ServiceNowSeconds() + state.ClockSkew.load(); });
    if (fetched.clockSkew) {
        state.ClockSkew = *fetched.clockSkew;
        SessionLog().SetClockSkew(*fetched.clockSkew);
    }
    const bool loginRefused = SettleLogin(window, &fetched);
    switch (fetched.stage) {
    case ListingStage::TransportFailed:
        return;
    case ListingStage::ClockFailed:
    case ListingStage::MainRefused:
    case ListingStage::MirrorRefused:
        if (!loginRefused)
            ReportError(ListingFailureMessage(fetched));
        return;
    case ListingStage::Accepted:
        break;
    }

    // Both answers are accepted; the grid is touched only now, in one hand-off.
    const ListingResult listing =
        ParseListing(fetched.main, fetched.mirror, comments, window.ServiceNowSeconds());
    const std::string note = ListingNote(listing);
    RunOnGui(window.GuiContext(), [&] {
        window.Grid().ApplyListing(listing, comments);
        if (!note.empty())
            window.PostStatusText(1, note);
    });
}

} // namespace tzm
