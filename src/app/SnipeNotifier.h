#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/NotifierHost.h"
#include "platform/DesktopNotifications.h"
#include "snipes/SnipeEvents.h"

class QAction;
class QSystemTrayIcon;

namespace tzm
{

class MainWindowNotifierHost;
class TForm1;

// Tells the user when a snipe needs them. Each look at the grid (after a listing, after a price
// pass, and every few seconds as the clock moves on) is compared with the ones before, and
// what happened is shown as a desktop notification; without a notification service as a tray
// balloon; without a tray in the activity log only. Keeps the tray icon with its summary and the
// Settings menu's "Notifications" switch. It sees the window only through NotifierHost: the
// listed rows, the clock, whether an action is under way, the edit. GUI thread only; made after
// the main window, which must outlive it.
class SnipeNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kEditAction = "edit";
    static constexpr const char* kShowAction = "default";
    static constexpr int kLookIntervalMs = 5000;
    // How long an "Edit snipe" waits for an action under way to end.
    static constexpr int kEditWaitMs = 30000;

    // bus: the session bus in the program; tests give a private one.
    SnipeNotifier(TForm1& window, const QDBusConnection& bus);
    SnipeNotifier(NotifierHost& host, const QDBusConnection& bus);
    ~SnipeNotifier() override;

    // The Settings menu's switch: off, nothing pops up until the program ends (the activity log
    // still keeps what happened).
    QAction* NotificationsAction() const { return m_switch; }
    bool NotificationsOn() const;
    QSystemTrayIcon* Tray() const { return m_tray; }
    // The tray icon's context menu: Show and the window's Refresh and Quit entries. Made with or
    // without a tray.
    QMenu* TrayMenu() const { return m_trayMenu.get(); }
    DesktopNotifications& Desktop() { return m_desktop; }

    // Looks at the grid now, as after a listing of this account (a form-encoded user name).
    void LookAfterListing(const QString& account);
    // Looks at the grid again for the account of the last listing (after a price pass, or as
    // time passes); nothing before the first listing of the account that is logged in.
    void LookAgain();

    // "Edit snipe": raises the window and opens the edit dialog on the item's snipe.
    void EditSnipe(const QString& itemId);
    // Shows, restores and raises the main window (the tray's click).
    void ShowWindow();

    // The tray's tooltip as it stands.
    QString TraySummary() const;

private:
    void SetUp();
    void Look();
    void Show(const SnipeEvent& event);
    void ShowInTrayOrLog(const DesktopNotification& notification);
    void ShowInActivityLog(const DesktopNotification& notification);
    void OnAction(const QString& key, const QString& action);
    void TryEdit();
    QWidget& Window() const { return *m_host.NotifierWindow(); }
    void UpdateTray();
    QIcon WindowIcon() const;

    std::unique_ptr<MainWindowNotifierHost> m_ownHost; // the main window's, when made from it
    NotifierHost& m_host;
    DesktopNotifications m_desktop;
    QAction* m_switch = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    std::unique_ptr<QMenu> m_trayMenu; // a top-level menu: no parent widget to own it
    QTimer m_lookTimer;
    QTimer m_trayTimer;
    QTimer m_editDeadline; // an edit waiting for the action under way is dropped after it

    QString m_account; // whose listing the watch started from; empty before the first
    SnipeWatch m_watch;
    std::vector<SnipeRow> m_rows; // the last look, for the tray's summary
    QString m_balloonKey;         // the item of the tray balloon on the screen
    QString m_pendingEdit;        // the item "Edit snipe" waits to open
};

} // namespace tzm
