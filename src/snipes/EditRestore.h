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

// An edited add that went out but whose answer was cut may have been carried out: the box says
// so, and the listing that follows settles it in the status bar and the activity log.
inline constexpr std::string_view kEditUnknownFormat =
    "It is not known whether the new values of %s were applied: the answer to the edit was cut "
    "off (%s). The list that follows shows what the service holds.";
std::string EditUnknownMessage(std::string_view itemId, std::string_view cause);

// Whether the snipe as listed holds the values the edit sent: the maximum bid as an amount, the
// group, the main offset, the mirror offset where it is sent as chosen (with the mirror service,
// ungrouped) and the comment as the service keeps it (with comments). `listed` is the listed
// row read back as an add (AddInputFromRow).
bool ListedAsSent(const AddInput& sent, const AddInput& listed, bool mirrorEnabled,
                  bool commentsEnabled);
// "The edit of 1234 was applied" / "was not applied"; nothing listed counts as not applied.
std::string EditSettledText(std::string_view itemId, bool applied);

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
