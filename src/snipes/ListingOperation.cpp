#include <string>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "display/ActionReport.h"
#include "display/ActivityLog.h"
#include "platform/GuiThread.h"
#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "snipes/ListingFetch.h"
#include "snipes/ListingParser.h"

namespace tzm
{

void RunListing(TForm1& form)
{
    AppState& state = form.State();
    const Credentials credentials = state.credentials();
    const bool comments = state.CommentsEnabled.load();

    const ListingAnswers fetched =
        FetchListing(form.Service(), credentials, comments, form.ServiceStatusSink(),
                     [&] { return form.ServiceNowSeconds() + state.ClockSkew.load(); });
    if (fetched.clockSkew) {
        state.ClockSkew = *fetched.clockSkew;
        SessionLog().SetClockSkew(*fetched.clockSkew);
    }
    const bool loginRefused = SettleLogin(form, &fetched);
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
        ParseListing(fetched.main, fetched.mirror, comments, form.ServiceNowSeconds());
    const std::string note = ListingNote(listing);
    RunOnGui(&form, [&] {
        form.Grid().ApplyListing(listing, comments);
        if (!note.empty())
            form.SetStatusText(1, FromLatin1(note));
    });
}

} // namespace tzm
