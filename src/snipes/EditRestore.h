#pragma once

#include <string>
#include <string_view>

#include "snipes/SnipeRequests.h"

namespace tzm
{

// The service has no edit: an edit deletes the snipe and adds the edited one. When the add is
// not taken the old snipe may be gone, so it is added back with its previous values; the
// service refuses that add as a duplicate if the snipe is still there.

inline constexpr std::string_view kEditRestoredText =
    "The edit was not applied: the snipe keeps its previous values.";
inline constexpr std::string_view kEditNotRestoredFormat =
    "The edit was not applied, and the snipe could not be added back with its previous values, "
    "API returned: %s";
inline constexpr std::string_view kEditNotRestoredPrefix =
    "The edit was not applied, and the snipe could not be added back with its previous values: ";
inline constexpr std::string_view kEditProbablyKeptFormat =
    "The edit was not applied. The delete went unanswered, and adding the snipe back with its "
    "previous values was refused, so it was probably not deleted; the list shows what the "
    "service holds. API returned: %s";
inline constexpr std::string_view kEditUnknownPrefix =
    "The edit was not applied. Neither the delete nor adding the snipe back with its previous "
    "values was answered, so it is not known whether the snipe still exists; the list shows what "
    "the service holds: ";

// How the delete counts for the restore: one that never reached the service (no connection was
// made) left the snipe as it was, as a refused one did.
RequestOutcome DeleteOutcomeForRestore(const RequestResult& deleted);

// Whether the old snipe goes back: whenever the edited one was not taken and the delete was not
// clearly refused (a delete without an answer may have been carried out).
bool EditNeedsRestore(RequestOutcome deleted, RequestOutcome added);

// What the user is told once the old snipe was added back (or not): that the edit was not
// applied and, when the delete went unanswered, what became of the snipe.
std::string EditRestoreMessage(RequestOutcome deleted, const RequestResult& restored);

} // namespace tzm
