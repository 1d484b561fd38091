#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "snipes/ListingParser.h"

class QAction;
class QObject;
class QWidget;

namespace tzm
{

// What the notifier needs of the main window, and nothing else. GUI thread only.
class NotifierHost
{
public:
    // The window the tray and a notification's click bring up.
    virtual QWidget* NotifierWindow() = 0;
    // The listed snipes as the grid's model holds them (rows without an item left out).
    virtual std::vector<SnipeRow> ListedRows() const = 0;
    // Service-clock seconds.
    virtual std::int64_t NotifierServiceNow() const = 0;
    // The form-encoded user name of the login in force.
    virtual QString LoggedInAccount() const = 0;

    // An action of the user (add, refresh, edit, ...) is under way: the edit dialog waits.
    virtual bool ActionUnderWay() const = 0;
    // changed(underWay) is called each time ActionUnderWay() changes, until context is destroyed.
    virtual void OnActionUnderWayChanged(QObject* context, std::function<void(bool)> changed) = 0;
    // After a listing of the account (form-encoded user name), and after a price pass; queued, so
    // that they come once the grid's hand-off is over. Until context is destroyed.
    virtual void OnLooksDue(QObject* context, std::function<void(const QString&)> listing,
                            std::function<void()> pricePass) = 0;

    // Selects the item's snipe and opens the edit dialog on it; false when it is no longer listed.
    virtual bool OpenEdit(const QString& itemId) = 0;
    // Says in the status bar that the item is gone.
    virtual void ShowNotifierStatus(const QString& text) = 0;
    // Adds the notifier's switch to the Settings menu.
    virtual void AddSettingsEntry(QAction* action) = 0;
    // The window's entries the tray's menu offers besides Show (Refresh, Quit), in order.
    virtual std::vector<QAction*> TrayEntries() = 0;

protected:
    ~NotifierHost() = default;
};

} // namespace tzm
