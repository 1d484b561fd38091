#pragma once

#include <string>
#include <string_view>

#include "service/ServiceSession.h"
#include "snipes/SnipeQueries.h"

namespace tzm
{

// The single-request operations on snipes: their progress texts, markers and the messages the
// window shows for a refusal (the answer in place of "%s", through FormatAnswerMessage).

inline constexpr std::string_view kAddingText = "Adding item...";
inline constexpr std::string_view kDeletingText = "Deleting item...";
inline constexpr std::string_view kPurgingText = "Purging completed items...";

inline constexpr std::string_view kAddedMarker = "ADDED";
inline constexpr std::string_view kDeletedMarker = "DELETED";
inline constexpr std::string_view kPurgedMarker = "COMPLETEDPURGED";
inline constexpr std::string_view kImportedMarker = "OK WATCHLIST IMPORTED";

inline constexpr std::string_view kAddRefusedFormat = "Could not add item, API returned: %s";
inline constexpr std::string_view kDeleteRefusedFormat = "Could not delete item, API returned: %s";
inline constexpr std::string_view kPurgeRefusedFormat =
    "Could not purge completed items, API returned: %s";
// Composed in the larger buffer (kImportMessageBufferSize).
inline constexpr std::string_view kImportRefusedFormat =
    "Could not get item list, error returned: %s";

struct ImportTexts {
    std::string_view running;
    std::string_view done;
};
inline constexpr ImportTexts kAuctionSiteImportTexts{"Importing eBay watchlist...",
                                                     "Importing eBay watchlist... done"};
inline constexpr ImportTexts kTovakImportTexts{"Importing Tovak list...",
                                               "Importing Tovak list... done"};
inline constexpr const ImportTexts& ImportTextsFor(bool tovakList)
{
    return tovakList ? kTovakImportTexts : kAuctionSiteImportTexts;
}
// "Importing eBay watchlist... 3 imported" when the answer counts the items after its marker
// (also 0), the done text otherwise.
std::string ImportDoneText(bool tovakList, std::string_view answer);

enum class RequestOutcome {
    Accepted, // the answer carries the success marker
    Refused,  // an answer without the marker
    Failed,   // no answer: the connection or the transfer failed
};

// The failure text, when nothing arrived, is also written to the status.
struct RequestResult : ServiceAnswer {
    RequestOutcome outcome = RequestOutcome::Failed; // Failed exactly when nothing was delivered
};

// One request of the frame ("Connecting to Tovak...", the progress text, the GET, the close,
// then the empty text), judged by its marker. Shows nothing.
RequestResult SendRequest(ServiceSession& session, const StatusSink& status,
                          std::string_view progressText, const std::string& query,
                          std::string_view marker);

// The add request as the settings shape it: the mirror offset only with the mirror service
// (6 otherwise), the comment only with comments enabled.
RequestResult SendAdd(ServiceSession& session, const StatusSink& status,
                      const Credentials& credentials, const AddInput& input, bool mirrorEnabled,
                      bool commentsEnabled);
RequestResult SendDelete(ServiceSession& session, const StatusSink& status,
                         const Credentials& credentials, std::string_view itemId);
RequestResult SendPurge(ServiceSession& session, const StatusSink& status,
                        const Credentials& credentials);

// A watchlist import: the running text, then the GET without a connect step (it opens the
// connection itself) and the close. The done text is the caller's: the window shows it after
// the listing that follows.
RequestResult SendImport(ServiceSession& session, const StatusSink& status,
                         const Credentials& credentials, bool tovakList);

} // namespace tzm
