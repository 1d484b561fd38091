/*
 * Fetches the clock, main and mirror answers in that order over one leased connection and stops at
 * the first step that fails. The stage records how the run ended, and the answers keep what had
 * arrived by then. The other two functions turn finished results into text for the user and do no
 * network work.
 */
#include "snipes/ListingFetch.h"

#include "service/RequestFrame.h"
#include "snipes/SnipeQueries.h"

namespace tzm
{

ListingAnswers FetchListing(ServiceSession& session, const Credentials& credentials,
                            bool commentsEnabled, const StatusSink& status,
                            const LocalClock& localNow)
{
    ListingAnswers out;
    {
        auto lease = session.Acquire();
        out.leaseNumber = lease.Number();
        // Closes the connection before the failure text is posted, and returns the answers so that
        // a failed step can end the fetch in one statement.
        auto transportFailed = [&](std::string_view what, const HttpResult& result) {
            lease.Disconnect();
            out.failure = TransportFailureText(what, result);
            status(out.failure);
            out.stage = ListingStage::TransportFailed;
            return out;
        };

        status(std::string(kConnectingText));
        const HttpResult connected = lease.Connect();
        if (!connected.ok())
            return transportFailed(kConnectingText, connected);

        // The clock's transfer belongs to its guarded step: any failure there is the 489 message.
        status(std::string(kClockText));
        const HttpResult clock = lease.Get(ClockQuery());
        // Empty both when the transfer failed and when the answer holds no readable time; only the
        // failed transfer gets a failure text below.
        const std::optional<std::int32_t> serviceTime =
            clock.ok() ? ParseClockAnswer(clock.body) : std::nullopt;
        if (!serviceTime) {
            lease.Disconnect();
            if (!clock.ok()) {
                out.failure = TransportFailureText(kClockText, clock);
                status(out.failure);
            }
            out.stage = ListingStage::ClockFailed;
            return out;
        }
        status(std::string(kClockDoneText));
        // Stored before the lists are requested, so a later failure still delivers it. With local
        // time 1005 and service time 1000 the skew is 5; a difference of one second counts as 0.
        out.clockSkew = ComputeClockSkew(localNow(), *serviceTime);

        status(std::string(kMainListText));
        HttpResult main = lease.Get(MainListQuery(credentials, commentsEnabled));
        if (!main.ok())
            return transportFailed(kMainListText, main);
        status(std::string(kMainListDoneText));
        out.main = std::move(main.body);
        // Without the marker the mirror is not asked. The answer stays in out.main, because the
        // failure message quotes it.
        if (!HasMarker(out.main, kMainListedMarker)) {
            lease.Disconnect();
            out.stage = ListingStage::MainRefused;
            return out;
        }

        status(std::string(kMirrorListText));
        HttpResult mirror = lease.Get(MirrorListQuery(credentials));
        if (!mirror.ok())
            return transportFailed(kMirrorListText, mirror);
        status(std::string(kMirrorListDoneText));
        lease.Disconnect();
        out.mirror = std::move(mirror.body);
    }
    // The connection is closed; the mirror answer is judged after the progress text is cleared.
    status(std::string());
    // The stage starts as Accepted and is changed here only if the mirror's marker is absent; the
    // main answer is kept either way.
    if (!HasMarker(out.mirror, kMirrorListedMarker))
        out.stage = ListingStage::MirrorRefused;
    return out;
}

std::string ListingFailureMessage(const ListingAnswers& answers)
{
    switch (answers.stage) {
    case ListingStage::ClockFailed:
        return std::string(kClockFailedText);
    case ListingStage::MainRefused:
        return FormatAnswerMessage(kMainRefusedFormat, answers.main);
    case ListingStage::MirrorRefused:
        return FormatAnswerMessage(kMirrorRefusedFormat, answers.mirror);
    // A transport failure gives no message here because its text is already in the answers'
    // failure field.
    case ListingStage::Accepted:
    case ListingStage::TransportFailed:
        break;
    }
    return {};
}

std::string ListingNote(const ListingResult& listing)
{
    std::string note;
    // Puts the separator only between pieces: a cut listing with 2 snipes left out reads "The
    // listing was cut short; 2 snipes were left out (at most 4,095)".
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

} // namespace tzm
