#include <string>
#include <utility>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "platform/GuiThread.h"
#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "snipes/ListingFetch.h"
#include "snipes/ListingParser.h"

namespace tzm
{
namespace
{

// What the last listing on this thread left in the status bar when it did not end well.
thread_local std::string t_listingProblem;

} // namespace

std::string TakeListingProblem()
{
    return std::exchange(t_listingProblem, std::string());
}

void RunListing(TForm1& form)
{
    AppState& state = form.State();
    const AppState::Login login = state.login();
    const bool comments = state.CommentsEnabled.load();
    t_listingProblem.clear();

    const ListingAnswers fetched =
        FetchListing(form.Service(), login.credentials, comments, form.ServiceStatusSink(),
                     [&] { return form.ServiceNowSeconds() + state.ClockSkew.load(); });
    if (fetched.clockSkew)
        state.ClockSkew = *fetched.clockSkew;
    switch (fetched.stage) {
    case ListingStage::TransportFailed:
        t_listingProblem = fetched.failure;
        return;
    case ListingStage::ClockFailed:
    case ListingStage::MainRefused:
    case ListingStage::MirrorRefused:
        t_listingProblem = ListingFailureMessage(fetched);
        // Another account's refusal would only confuse the one signed in now.
        if (state.loginNumber() == login.number)
            ShowError(t_listingProblem);
        return;
    case ListingStage::Accepted:
        break;
    }

    // Both answers are accepted; the grid is touched only now, in one hand-off, and only if
    // no newer listing and no other login got there first.
    const ListingResult listing =
        ParseListing(fetched.main, fetched.mirror, comments, form.ServiceNowSeconds());
    const std::string note = ListingNote(listing);
    RunOnGui(&form, [&] {
        if (form.ShowListing(listing, comments, fetched.leaseNumber, login.number) &&
            !note.empty())
            form.SetStatusText(1, FromLatin1(note));
    });
    t_listingProblem = note;
}

} // namespace tzm
