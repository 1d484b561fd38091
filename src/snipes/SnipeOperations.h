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
// (a worker, or the GUI thread where noted) and show their own messages.

// The clock, both lists and the merge into the grid (ListingOperation.cpp).
void RunListing(SnipeWindow& window);

struct ListingAnswers;
// After the listing that follows a login whose settings request was refused: one box, that the
// login was refused (the listing refused with the same answer; the rows are cleared) or the
// settings message with the answer. True for a refused login, whose listing then says nothing
// itself. Without a listing (none ran) the settings message is shown (ListingOperation.cpp).
bool SettleLogin(SnipeWindow& window, const ListingAnswers* listing);

// The delete request of the chosen snipe: a refusal is shown, a failed request noted for the
// worker (DeleteOperation.cpp).
RequestOutcome RunDelete(SnipeWindow& window, const ChosenSnipe& chosen);

// The purge of completed snipes, reported as the delete is (PurgeOperation.cpp).
void RunPurge(SnipeWindow& window);

// The add (AddOperation.cpp): the request from the input row, then, when an answer came, the
// listing, AddRequested cleared and the input row reset.
void RunAdd(SnipeWindow& window);
// The add's request from the input row; nothing when the row could not be read (shutdown). What
// the user is told of an add that was not taken (its refusal, or that the service could not be
// reached) goes to `problem` when one is given, otherwise through the action's report.
std::optional<RequestOutcome> SendAddFromInputRow(SnipeWindow& window,
                                                  std::string* problem = nullptr);
// What follows an add that got an answer: the listing, AddRequested cleared, the input row reset.
void FinishAdd(SnipeWindow& window);
// The add request with the window's settings and progress texts; judges the answer but shows
// nothing.
RequestResult SendAdd(SnipeWindow& window, const AddInput& input);

// An edit (EditOperation.cpp): the delete of the chosen snipe, the add of the edited values the
// input row holds, the snipe put back when the delete went through but the add did not, then
// the listing.
void RunEditSequence(SnipeWindow& window);
// After a successful delete and a refused or failed add: adds the original back and says that
// the edit was not applied.
void RestoreAfterFailedEdit(SnipeWindow& window, const GridRow& original);

// A watchlist import and the listing after it (ImportOperation.cpp). GUI thread.
void RunImport(SnipeWindow& window, bool tovakList);

// What the add request needs to put a listed snipe back as it was: its id, maximum bid, group,
// offsets and comment. A row without a mirror record takes the default mirror offset.
AddInput AddInputFromRow(const GridRow& row, const AppState& state);

} // namespace tzm
