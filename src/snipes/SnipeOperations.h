#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/AppState.h"
#include "app/Unit1.h"
#include "snipes/SnipeGridModel.h"
#include "snipes/SnipeQueries.h"
#include "snipes/SnipeRequests.h"

namespace tzm
{

class TForm1;

// The pieces the add, delete and edit operations share (AddOperation.cpp, DeleteOperation.cpp,
// EditOperation.cpp).

// The input row as the add reads it, taken on the GUI thread (Edit3 only with comments).
// Nothing during shutdown.
std::optional<AddInput> TakeInputRow(TForm1& form);
// Edit1 empty, Edit2 "0.00", Edit3 empty, "Not grouped"; the offset lists keep their choice.
void ResetInputRow(TForm1& form);

// The add request with the window's settings and progress texts; judges the answer but shows
// nothing.
RequestResult SendAdd(TForm1& form, const AddInput& input);

inline constexpr std::string_view kOtherLoginText =
    "Nothing was sent: the chosen snipe was listed for another login.";
// A snipe chosen from rows that another login listed is never sent with this login's
// credentials; true (and the status says so) when the chosen snipe is such a one.
bool ChosenUnderAnotherLogin(TForm1& form, const ChosenSnipe& chosen,
                             const AppState::Login& login);

// An edit is the delete, the add and the listing run one after the other on one thread; while
// it runs, the delete records here what it did, so that the add can put the snipe back when the
// edited one is not taken.
struct EditInProgress {
    AppState::Login login; // whose credentials every request of the edit carries
    std::optional<RequestOutcome> deleted; // nothing while no delete went out
    std::optional<GridRow> chosen; // the snipe the delete removed, as the dialog showed it
};
// The edit running on this thread, or null.
EditInProgress* CurrentEdit();
// After a delete that was not refused and an add that was not taken: adds the chosen snipe back
// and says that the edit was not applied, and what became of the snipe.
void RestoreAfterFailedEdit(TForm1& form, const EditInProgress& edit);

// The credentials a request of this thread carries: the edit's login within an edit, the
// current one otherwise.
AppState::Login RequestLogin(const AppState& state);

// What the add request needs to put a listed snipe back as it was: its id, maximum bid, group,
// offsets and comment. A row without a mirror record takes the default mirror offset.
AddInput AddInputFromRow(const GridRow& row, const AppState& state);

} // namespace tzm
