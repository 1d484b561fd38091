#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "snipes/SnipeGridModel.h"
#include "snipes/SnipeQueries.h"
#include "snipes/SnipeRequests.h"
#include "snipes/SnipeWindow.h"

namespace tzm
{

class AppState;

// The snipe operations of the main window, each in its own file. They run on the calling thread
// (a worker, or the GUI thread where noted) and show their own messages through the action they
// are part of (ReportError; empty: background work, a box).

// The clock, both lists and the merge into the grid (ListingOperation.cpp). Returns the status
// text it left when it failed or was not taken whole; empty otherwise.
std::string RunListing(SnipeWindow& window, const Action& action);

struct ListingAnswers;
// After the listing that follows a login whose settings request was refused: one box, that the
// login was refused (the listing refused with the same answer; the rows are cleared) or the
// settings message with the answer. True for a refused login, whose listing then says nothing
// itself. Without a listing (none ran) the settings message is shown (ListingOperation.cpp).
// `login`: the login the listing was fetched for (SnipeWindow::LoginRefused).
bool SettleLogin(SnipeWindow& window, const Action& action, const ListingAnswers* listing,
                 std::uint64_t login = 0);

inline constexpr std::string_view kOtherLoginText =
    "Nothing was sent: the chosen snipe was listed for another login.";
// The login whose credentials a request about the chosen snipe carries: the current one, as long
// as it is the login that listed the snipe. Nothing otherwise, and the status says so: one
// account's item never goes out with another's credentials (DeleteOperation.cpp).
std::optional<AppState::Login> LoginForChosen(SnipeWindow& window, const ChosenSnipe& chosen);

// The delete request of the chosen snipe with these credentials: a failed request is noted for
// the worker; what the user is told of a delete not carried out goes to `problem` when one is
// given, otherwise through the action's report (DeleteOperation.cpp).
RequestResult RunDelete(SnipeWindow& window, const Action& action, const ChosenSnipe& chosen,
                        const Credentials& credentials, std::string* problem = nullptr);
// The delete as the worker runs it for "Delete": nothing goes out for a snipe another login
// listed.
void RunChosenDelete(SnipeWindow& window, const Action& action, const ChosenSnipe& chosen);

// The purge of completed snipes, reported as the delete is (PurgeOperation.cpp).
void RunPurge(SnipeWindow& window, const Action& action);

// The add (AddOperation.cpp): the request from the input row, then, when an answer came, the
// listing, AddRequested cleared and the input row reset.
void RunAdd(SnipeWindow& window, const Action& action);
// What the add sent from the input row, and what came of it.
struct SentAdd {
    AddInput input; // as checked and sent
    RequestResult result;
};
// The add's request from the input row with these credentials; nothing when the row could not be
// read (shutdown). Values the check refuses are never sent (a failure that reached nothing). What
// the user is told of an add that was not taken (its refusal, or that the service could not be
// reached) goes to `problem` when one is given, otherwise through the action's report.
std::optional<SentAdd> SendAddFromInputRow(SnipeWindow& window, const Action& action,
                                           const Credentials& credentials,
                                           std::string* problem = nullptr);
// What follows an add that got an answer: the listing, AddRequested cleared, the input row reset.
void FinishAdd(SnipeWindow& window, const Action& action);
// The add request with the window's settings and progress texts; judges the answer but shows
// nothing.
RequestResult SendAdd(SnipeWindow& window, const AddInput& input, const Credentials& credentials);

// An edit (EditOperation.cpp): the delete of the chosen snipe, the add of the edited values the
// input row holds, the snipe put back when the delete was not refused and the add not taken
// (EditNeedsRestore), then the listing; every request with the login that listed the snipe.
// When the edited add's answer was cut, the listing settles whether it was applied.
void RunEditSequence(SnipeWindow& window, const Action& action);
// Adds the original back and says that the edit was not applied, and what became of the snipe,
// or that this is not known when the edited add went unanswered.
void RestoreAfterFailedEdit(SnipeWindow& window, const Action& action, const GridRow& original,
                            RequestOutcome deleted, const Credentials& credentials,
                            const SentAdd& added);

// A watchlist import and the listing after it (ImportOperation.cpp), an action of its own. The
// window runs it on its settings/import worker, never on the GUI thread: it waits for the
// service lock.
void RunImport(SnipeWindow& window, bool tovakList);

// What the add request needs to put a listed snipe back as it was: its id, maximum bid, group,
// offsets and comment. A row without a mirror record takes the default mirror offset.
AddInput AddInputFromRow(const GridRow& row, const AppState& state);

} // namespace tzm
