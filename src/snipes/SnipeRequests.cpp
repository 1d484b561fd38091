/*
 * Sends the snipe requests and turns what comes back into a RequestResult. Add, delete and purge
 * build a query and go through SendRequest; the import runs its own exchange on a leased session.
 * Both paths pass a delivered answer to Judged, while a failed transport returns early with no
 * outcome set here.
 */
#include "snipes/SnipeRequests.h"

namespace tzm
{
namespace
{

// The marker alone decides: a delivered answer without it counts as Refused, whatever else it
// says.
RequestResult Judged(std::string answer, std::string_view marker)
{
    RequestResult judged;
    judged.outcome = HasMarker(answer, marker) ? RequestOutcome::Accepted : RequestOutcome::Refused;
    judged.delivered = true;
    // Moved only after HasMarker has read the text.
    judged.answer = std::move(answer);
    return judged;
}

} // namespace

RequestResult SendRequest(ServiceSession& session, const StatusSink& status,
                          std::string_view progressText, const std::string& query,
                          std::string_view marker)
{
    ServiceAnswer answer = CallService(session, status, progressText, query, {});
    if (!answer.delivered) {
        RequestResult failed;
        // Assigns just the ServiceAnswer part, so outcome keeps the default of RequestResult.
        static_cast<ServiceAnswer&>(failed) = std::move(answer);
        return failed;
    }
    return Judged(std::move(answer.answer), marker);
}

RequestResult SendAdd(ServiceSession& session, const StatusSink& status,
                      const Credentials& credentials, const AddInput& input, bool mirrorEnabled,
                      bool commentsEnabled)
{
    return SendRequest(session, status, kAddingText,
                       AddQuery(credentials, input, mirrorEnabled, commentsEnabled), kAddedMarker);
}

RequestResult SendDelete(ServiceSession& session, const StatusSink& status,
                         const Credentials& credentials, std::string_view itemId)
{
    return SendRequest(session, status, kDeletingText, DeleteQuery(credentials, itemId),
                       kDeletedMarker);
}

RequestResult SendPurge(ServiceSession& session, const StatusSink& status,
                        const Credentials& credentials)
{
    return SendRequest(session, status, kPurgingText, PurgeQuery(credentials), kPurgedMarker);
}

// Reads the count that follows the marker. With two spaces and "12 items" after it, at skips the
// spaces, end stops behind the 2, and the running text gets " 12 imported". Without a marker or a
// digit the plain done text is returned.
std::string ImportDoneText(bool tovakList, std::string_view answer)
{
    const ImportTexts& texts = ImportTextsFor(tovakList);
    const std::size_t marker = answer.find(kImportedMarker);
    if (marker == std::string_view::npos)
        return std::string(texts.done);
    std::size_t at = marker + kImportedMarker.size();
    while (at < answer.size() && answer[at] == ' ')
        ++at;
    std::size_t end = at;
    // At most nine digits are taken; a longer run is cut there.
    while (end < answer.size() && end - at < 9 && answer[end] >= '0' && answer[end] <= '9')
        ++end;
    if (end == at)
        return std::string(texts.done);
    return std::string(texts.running) + " " + std::string(answer.substr(at, end - at)) +
           " imported";
}

RequestResult SendImport(ServiceSession& session, const StatusSink& status,
                         const Credentials& credentials, bool tovakList)
{
    const ImportTexts& texts = ImportTextsFor(tovakList);
    const std::string query = ImportQuery(credentials, tovakList);
    status(std::string(texts.running));
    HttpResult result;
    {
        // The block ends the lease before the result is judged, and the connection is closed while
        // the lease is still held.
        auto lease = session.Acquire();
        result = lease.Get(query);
        lease.Disconnect();
    }
    if (!result.ok()) {
        RequestResult failed;
        failed.failure = TransportFailureText(texts.running, result);
        failed.transport = TransportFailureOf(result);
        status(failed.failure);
        return failed;
    }
    return Judged(std::move(result.body), kImportedMarker);
}

} // namespace tzm
