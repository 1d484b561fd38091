#include <optional>
#include <string>
#include <string_view>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "platform/GuiThread.h"
#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "service/RequestFrame.h"
#include "service/ServiceSession.h"
#include "snipes/ListingParser.h"
#include "snipes/SnipeQueries.h"

namespace tzm
{
namespace
{

constexpr std::string_view kClockText = "Fetching the current time from Tovak...";
constexpr std::string_view kClockDoneText = "Fetching the current time from Tovak... done";
constexpr std::string_view kMainText = "Fetching snipes from Tovak main...";
constexpr std::string_view kMainDoneText = "Fetching snipes from Tovak main... done";
constexpr std::string_view kMirrorText = "Fetching snipes from Tovak mirror...";
constexpr std::string_view kMirrorDoneText = "Fetching snipes from Tovak mirror... done";
constexpr std::string_view kClockFailedText = "Could not get current time: error code 489";
constexpr std::string_view kMainRefusedFormat = "Could not get item list, API returned: %s";
constexpr std::string_view kMirrorRefusedFormat =
    "Could not get item list from mirror, API returned: %s";

// How the network part of a listing ended (the mirror answer is judged after it).
enum class Stage { Accepted, TransportFailed, ClockFailed, MainRefused };

struct Fetched {
    Stage stage = Stage::Accepted;
    std::string main;
    std::string mirror;
};

// Clock, main and mirror listing over one connection. Only network work and queued status
// texts happen while the service lock is held; messages wait until it is released.
Fetched Fetch(TForm1& form, const Credentials& credentials, bool comments)
{
    AppState& state = form.State();
    const StatusSink status = form.ServiceStatusSink();
    Fetched out;
    auto lease = form.Service().Acquire();
    auto transportFailed = [&](std::string_view what, const HttpResult& result) {
        lease.Disconnect();
        status(TransportFailureText(what, result));
        out.stage = Stage::TransportFailed;
        return out;
    };

    status(std::string(kConnectingText));
    const HttpResult connected = lease.Connect();
    if (!connected.ok())
        return transportFailed(kConnectingText, connected);

    // The clock's transfer belongs to its guarded step: any failure there is the 489 message.
    status(std::string(kClockText));
    const HttpResult clock = lease.Get(ClockQuery());
    const std::optional<std::int32_t> serviceTime =
        clock.ok() ? ParseClockAnswer(clock.body) : std::nullopt;
    if (!serviceTime) {
        lease.Disconnect();
        if (!clock.ok())
            status(TransportFailureText(kClockText, clock));
        out.stage = Stage::ClockFailed;
        return out;
    }
    status(std::string(kClockDoneText));
    const std::int64_t localNow = form.ServiceNowSeconds() + state.ClockSkew.load();
    state.ClockSkew = ComputeClockSkew(localNow, *serviceTime);

    status(std::string(kMainText));
    HttpResult main = lease.Get(MainListQuery(credentials, comments));
    if (!main.ok())
        return transportFailed(kMainText, main);
    status(std::string(kMainDoneText));
    out.main = std::move(main.body);
    if (!HasMarker(out.main, kMainListedMarker)) {
        lease.Disconnect();
        out.stage = Stage::MainRefused;
        return out;
    }

    status(std::string(kMirrorText));
    HttpResult mirror = lease.Get(MirrorListQuery(credentials));
    if (!mirror.ok())
        return transportFailed(kMirrorText, mirror);
    status(std::string(kMirrorDoneText));
    lease.Disconnect();
    out.mirror = std::move(mirror.body);
    return out;
}

// What the status panel says about a listing that was not taken whole.
std::string ListingNote(const ListingResult& listing)
{
    std::string note;
    auto add = [&note](const std::string& piece) {
        if (!note.empty())
            note += "; ";
        note += piece;
    };
    if (listing.truncated)
        add("The listing was cut short");
    if (listing.mirrorTruncated)
        add("The mirror listing was cut short");
    if (listing.recordsLeftOut == 1)
        add("1 snipe was left out (at most 4,095)");
    else if (listing.recordsLeftOut > 1)
        add(std::to_string(listing.recordsLeftOut) + " snipes were left out (at most 4,095)");
    return note;
}

} // namespace

void RunListing(TForm1& form)
{
    AppState& state = form.State();
    const Credentials credentials = state.credentials();
    const bool comments = state.CommentsEnabled.load();

    Fetched fetched = Fetch(form, credentials, comments);
    switch (fetched.stage) {
    case Stage::TransportFailed:
        return;
    case Stage::ClockFailed:
        ShowError(std::string(kClockFailedText));
        return;
    case Stage::MainRefused:
        ShowError(FormatAnswerMessage(kMainRefusedFormat, fetched.main));
        return;
    case Stage::Accepted:
        break;
    }
    form.PostStatusText(1, std::string());
    if (!HasMarker(fetched.mirror, kMirrorListedMarker)) {
        ShowError(FormatAnswerMessage(kMirrorRefusedFormat, fetched.mirror));
        return;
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
