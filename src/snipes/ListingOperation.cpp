#include <string>

#include "platform/GuiThread.h"
#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "snipes/ListingFetch.h"
#include "snipes/ListingParser.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{

void RunListing(SnipeWindow& window)
{
    AppState& state = window.State();
    const Credentials credentials = state.credentials();
    const bool comments = state.CommentsEnabled.load();

    const ListingAnswers fetched =
        FetchListing(window.Service(), credentials, comments, window.ServiceStatusSink(),
                     [&] { return window.ServiceNowSeconds() + state.ClockSkew.load(); });
    if (fetched.clockSkew)
        state.ClockSkew = *fetched.clockSkew;
    switch (fetched.stage) {
    case ListingStage::TransportFailed:
        return;
    case ListingStage::ClockFailed:
    case ListingStage::MainRefused:
    case ListingStage::MirrorRefused:
        ShowError(ListingFailureMessage(fetched));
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
