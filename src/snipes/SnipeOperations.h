#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "snipes/SnipeGridModel.h"
#include "snipes/SnipeQueries.h"
#include "snipes/SnipeRequests.h"

namespace tzm
{

class AppState;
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
// The delete request of one item id, likewise.
RequestResult SendDelete(TForm1& form, std::string_view itemId);

// An edit is the delete, the add and the listing run one after the other on one thread; while
// it runs, the delete records here what it did, so that the add can put the snipe back when the
// edited one is not taken.
struct EditInProgress {
    RequestOutcome deleted = RequestOutcome::Failed;
    std::optional<GridRow> chosen; // the snipe the delete removed, as the dialog showed it
};
// The edit running on this thread, or null.
EditInProgress* CurrentEdit();
// After a successful delete and a refused or failed add: adds the original back and says that
// the edit was not applied.
void RestoreAfterFailedEdit(TForm1& form, const GridRow& original);

// What the add request needs to put a listed snipe back as it was: its id, maximum bid, group,
// offsets and comment. A row without a mirror record takes the default mirror offset.
AddInput AddInputFromRow(const GridRow& row, const AppState& state);

} // namespace tzm
