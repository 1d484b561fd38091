#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "service/ActionReport.h"
#include "service/SettingsFetch.h"
#include "snipes/ListingFetch.h"
#include "snipes/ListingParser.h"
#include "snipes/SnipeOperations.h"
#include "text/ActivityLog.h"
#include "text/Latin1.h"

namespace tzm
{

bool SettleLogin(SnipeWindow& window, const Action& action, const ListingAnswers* listing,
                 std::uint64_t login)
{
    if (!action || action->Action() != UserAction::Login)
        return false;
    const std::optional<std::string> held = action->TakeSettingsRefusal();
    if (!held)
        return false;
    if (listing != nullptr && listing->stage == ListingStage::MainRefused &&
        listing->main == *held) {
        // The credentials were not accepted: nothing of the previous account stays in view, and
        // the dialog asks again.
        std::string note;
        RunOnGui(window.GuiContext(),
                 [&window, &note, login] { note = window.LoginRefused(login); });
        action->Message(FormatAnswerMessage(kLoginRefusedFormat, *held));
        if (!note.empty())
            action->Message(note);
        return true;
    }
    action->Message(SettingsRefusedMessage(kSettingsRefusedMessage, *held));
    return false;
}

std::string RunListing(SnipeWindow& window, const Action& action)
{
    AppState& state = window.State();
    const AppState::Login login = state.login();
    const bool comments = state.CommentsEnabled.load();

    const ListingAnswers fetched =
        FetchListing(window.Service(), login.credentials, comments, window.ServiceStatusSink(),
                     [&] { return window.ServiceNowSeconds() + state.ClockSkew.load(); });
    if (fetched.clockSkew) {
        state.ClockSkew = *fetched.clockSkew;
        SessionLog().SetClockSkew(*fetched.clockSkew);
    }
    const bool loginRefused = SettleLogin(window, action, &fetched, login.number);
    switch (fetched.stage) {
    case ListingStage::TransportFailed:
        return fetched.failure;
    case ListingStage::ClockFailed:
    case ListingStage::MainRefused:
    case ListingStage::MirrorRefused: {
        const std::string problem = ListingFailureMessage(fetched);
        // Another account's refusal would only confuse the one signed in now.
        if (!loginRefused && state.loginNumber() == login.number)
            ReportError(action, problem);
        return problem;
    }
    case ListingStage::Accepted:
        break;
    }

    // Both answers are accepted; the grid is touched only now, in one hand-off, and only if
    // no newer listing and no other login got there first.
    const ListingResult listing =
        ParseListing(fetched.main, fetched.mirror, comments, window.ServiceNowSeconds());
    const std::string note = ListingNote(listing);
    RunOnGui(window.GuiContext(), [&] {
        if (!window.ShowListing(listing, comments, fetched.leaseNumber, login.number))
            return;
        window.ListingApplied(login.credentials.encodedUserName);
        if (!note.empty())
            window.PostStatusText(1, note);
    });
    return note;
}

} // namespace tzm
