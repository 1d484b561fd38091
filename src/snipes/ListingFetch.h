#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/RequestFrame.h"
#include "service/ServiceSession.h"
#include "snipes/ListingParser.h"

namespace tzm
{

inline constexpr std::string_view kClockText = "Fetching the current time from Tovak...";
inline constexpr std::string_view kClockDoneText = "Fetching the current time from Tovak... done";
inline constexpr std::string_view kMainListText = "Fetching snipes from Tovak main...";
inline constexpr std::string_view kMainListDoneText = "Fetching snipes from Tovak main... done";
inline constexpr std::string_view kMirrorListText = "Fetching snipes from Tovak mirror...";
inline constexpr std::string_view kMirrorListDoneText = "Fetching snipes from Tovak mirror... done";

inline constexpr std::string_view kClockFailedText = "Could not get current time: error code 489";
inline constexpr std::string_view kMainRefusedFormat = "Could not get item list, API returned: %s";
inline constexpr std::string_view kMirrorRefusedFormat =
    "Could not get item list from mirror, API returned: %s";

// How the network part of a listing ended.
enum class ListingStage {
    Accepted,        // both answers carry their markers
    TransportFailed, // the connection or a list transfer failed (failure says which)
    ClockFailed,     // no service time: the clock's transfer failed (failure set) or its answer
    MainRefused,     // the main answer lacks its marker
    MirrorRefused,   // the mirror answer lacks its marker
};

struct ListingAnswers {
    ListingStage stage = ListingStage::Accepted;
    // Local minus service clock, once the clock answer was read (also when a list then failed).
    std::optional<std::int32_t> clockSkew;
    std::string main; // the Latin-1 answers, as far as they arrived
    std::string mirror;
    std::string failure; // the status text of a failed connection or transfer
    // The service lease the answers were fetched under: of two listings, the higher number
    // shows the later state.
    std::uint64_t leaseNumber = 0;
};

// Seconds since 1970 on the local clock.
using LocalClock = std::function<std::int64_t()>;

// The clock, main and mirror requests over one connection, with their progress texts, and both
// answers judged. Only network work and status texts happen while the service lock is held;
// the caller shows messages afterwards.
ListingAnswers FetchListing(ServiceSession& session, const Credentials& credentials,
                            bool commentsEnabled, const StatusSink& status,
                            const LocalClock& localNow);

// The message the window shows for a listing that ended in ClockFailed, MainRefused or
// MirrorRefused; empty otherwise.
std::string ListingFailureMessage(const ListingAnswers& answers);

// What the status panel says about a listing that was not taken whole; empty when it was.
std::string ListingNote(const ListingResult& listing);

} // namespace tzm
