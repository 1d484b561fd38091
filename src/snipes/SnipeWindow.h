#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/ActionReport.h"
#include "service/ServiceWindow.h"
#include "snipes/SnipeGridModel.h"
#include "snipes/SnipeQueries.h"

namespace tzm
{

// The snipe a delete or an edit acts on, captured when the user asked for it.
struct ChosenSnipe {
    int gridRow = 0;
    GridRow row;
    std::uint64_t login = 0; // the login whose listing showed the row (AppState::Login::number)
};

// What the snipe operations (listing, add, delete, purge, edit, import) need from the window
// beyond the service's part: the grid, the input row, the chosen snipe and the listing.
class SnipeWindow : public ServiceWindow
{
public:
    // GUI thread only.
    virtual SnipeGridModel& Grid() = 0;
    // GUI thread: the service refused this login's credentials (AppState::Login::number). Unless
    // a newer login came meanwhile, nothing of the previous account stays in the window (rows,
    // settings) and the credentials dialog is offered again. Returns what the user must be told
    // besides the refusal (a typed comment cleared), or nothing.
    virtual std::string LoginRefused(std::uint64_t login) = 0;

    // The input row as the add reads it (the comment only with comments enabled); any thread,
    // waits for the GUI thread. Nothing during shutdown.
    virtual std::optional<AddInput> TakeInputRow() = 0;
    // Item id empty, maximum bid "0.00", comment empty, "Not grouped"; the offset lists keep
    // their choice. Any thread, waits for the GUI thread.
    virtual void ResetInputRow() = 0;

    // The next listing the grid takes selects this item, when it holds it, and scrolls it into
    // view (the add's snipe, after the listing that follows the add). Any thread, waits for the
    // GUI thread.
    virtual void SelectAfterNextListing(const std::string& itemId) = 0;

    // The listed row of this item, as the grid holds it now; any thread, waits for the GUI
    // thread. Nothing when it is not listed, or during shutdown.
    virtual std::optional<GridRow> ListedRow(const std::string& itemId) = 0;

    // The snipe the user chose for the pending delete or edit.
    virtual ChosenSnipe TakeChosenSnipe() = 0;
    // A delete or purge whose request failed notes what failed; the worker shows it again
    // after the listing that follows, which would otherwise overwrite it.
    virtual void NoteActionFailure(const std::string& text) = 0;

    // The listing as the window runs it (Button3Click), on the calling thread, as part of
    // `action`; what RunListing returns.
    virtual std::string Button3Click(const Action& action) = 0;
    // The grid took a listing fetched for this (form-encoded) user name; GUI thread. The window
    // passes it on to whoever watches the list for events.
    virtual void ListingApplied(const std::string& encodedUserName) = 0;
    // GUI thread: puts a listing fetched under this service lease with this login's
    // credentials into the grid, unless a newer one is shown or the login is no longer the
    // current one (ListingOrder). False when it was dropped.
    virtual bool ShowListing(const ListingResult& listing, bool commentsEnabled,
                             std::uint64_t lease, std::uint64_t login) = 0;

protected:
    ~SnipeWindow() = default;
};

} // namespace tzm
