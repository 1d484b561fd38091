#include "app/SnipeNotifier.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

#include <utility>

#include "app/MainWindowNotifierHost.h"
#include "desktop/AppIdentity.h"
#include "text/ActivityLog.h"
#include "text/Latin1.h"

namespace tzm
{
namespace
{

constexpr int kTrayIntervalMs = 1000;
constexpr int kBalloonMs = 15000;
constexpr int kIconSide = 64;
constexpr const char* kApplicationName = "Tovak Zeradad Manager";
constexpr QLatin1String kSummaryKey(kSummaryNoticeKey.data(),
                                    static_cast<qsizetype>(kSummaryNoticeKey.size()));

bool Offers(const DesktopNotification& notification, const char* action)
{
    for (const auto& [key, label] : notification.actions) {
        if (key == QLatin1String(action))
            return true;
    }
    return false;
}

} // namespace

SnipeNotifier::SnipeNotifier(TForm1& window, const QDBusConnection& bus)
    : m_ownHost(std::make_unique<MainWindowNotifierHost>(window)), m_host(*m_ownHost),
      m_desktop(bus)
{
    SetUp();
}

SnipeNotifier::SnipeNotifier(NotifierHost& host, const QDBusConnection& bus)
    : m_host(host), m_desktop(bus)
{
    SetUp();
}

void SnipeNotifier::SetUp()
{
    // Owned here, so that the menu loses the switch with the notifier.
    m_switch = new QAction(QStringLiteral("Notifications"), this);
    m_host.AddSettingsEntry(m_switch);
    m_switch->setObjectName(QStringLiteral("Notifications1"));
    m_switch->setCheckable(true);
    m_switch->setChecked(true);

    m_host.OnLooksDue(
        this, [this](const QString& account) { LookAfterListing(account); },
        [this] { LookAgain(); });
    connect(&m_lookTimer, &QTimer::timeout, this, [this] { LookAgain(); });
    m_lookTimer.start(kLookIntervalMs);

    connect(&m_desktop, &DesktopNotifications::Failed, this,
            [this](const DesktopNotification& notification, const QString&) {
                ShowInTrayOrLog(notification);
            });
    connect(&m_desktop, &DesktopNotifications::ActionInvoked, this,
            [this](const QString& key, const QString& action) { OnAction(key, action); });

    // A pending edit opens once the action under way has ended, or is dropped after a while.
    m_host.OnActionUnderWayChanged(this, [this](bool underWay) {
        if (!underWay)
            TryEdit();
    });
    m_editDeadline.setSingleShot(true);
    m_editDeadline.setInterval(kEditWaitMs);
    connect(&m_editDeadline, &QTimer::timeout, this, [this] { m_pendingEdit.clear(); });

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(WindowIcon(), this);
        m_tray->setToolTip(TraySummary());
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick)
                        ShowWindow();
                });
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
            const QString key = std::exchange(m_balloonKey, QString());
            if (key.isEmpty() || key == kSummaryKey)
                ShowWindow();
            else
                EditSnipe(key);
        });
        m_tray->show();
        connect(&m_trayTimer, &QTimer::timeout, this, [this] { UpdateTray(); });
        m_trayTimer.start(kTrayIntervalMs);
    }
}

SnipeNotifier::~SnipeNotifier() = default;

bool SnipeNotifier::NotificationsOn() const
{
    return m_switch->isChecked();
}

void SnipeNotifier::LookAfterListing(const QString& account)
{
    // Another account's list is a new start: its state is summarised, not reported.
    if (account != m_account) {
        m_account = account;
        m_watch = SnipeWatch{};
    }
    Look();
}

void SnipeNotifier::LookAgain()
{
    if (m_account.isEmpty())
        return;
    // Until the new account's first listing the grid may still hold the old one's rows.
    if (m_host.LoggedInAccount() != m_account)
        return;
    Look();
}

void SnipeNotifier::Look()
{
    SnipeLook look;
    look.rows = m_host.ListedRows();
    look.serviceNow = m_host.NotifierServiceNow();
    SnipeWatchStep step = NextSnipeEvents(m_watch, look);
    m_watch = std::move(step.next);
    m_rows = std::move(look.rows);
    UpdateTray();
    for (const SnipeEvent& event : step.events)
        Show(event);
}

void SnipeNotifier::Show(const SnipeEvent& event)
{
    const EventNotice notice = NoticeOf(event);
    DesktopNotification notification;
    notification.summary = FromLatin1(notice.summary);
    notification.body = FromLatin1(notice.body);
    notification.key = FromLatin1(notice.key);
    for (const auto& [key, label] : notice.actions)
        notification.actions.append({FromLatin1(key), FromLatin1(label)});
    notification.urgency = static_cast<DesktopNotification::Urgency>(notice.urgency);

    if (!NotificationsOn()) {
        ShowInActivityLog(notification);
        return;
    }
    // The desktop entry and the icon are installed under the application's id; the pixels go
    // along for a program run from its build, whose icon no theme holds.
    const QIcon icon = Window().windowIcon();
    const QString appId = QString::fromLatin1(kAppId);
    m_desktop.SetSender(QString::fromLatin1(kApplicationName), appId, appId,
                        icon.isNull() ? QImage() : icon.pixmap(kIconSide).toImage());
    m_desktop.Send(notification);
}

void SnipeNotifier::ShowInTrayOrLog(const DesktopNotification& notification)
{
    if (NotificationsOn() && m_tray != nullptr && m_tray->isVisible() &&
        QSystemTrayIcon::supportsMessages()) {
        m_balloonKey = Offers(notification, kEditAction) ? notification.key : QString();
        // The same texts as the desktop's notification would carry.
        m_tray->showMessage(
            NotificationText(notification.summary, kNotificationSummaryLimit, false),
            NotificationText(notification.body, kNotificationBodyLimit, true), WindowIcon(),
            kBalloonMs);
        return;
    }
    ShowInActivityLog(notification);
}

void SnipeNotifier::ShowInActivityLog(const DesktopNotification& notification)
{
    // Quietly: a switched-off or undeliverable notification is never an error.
    QString body = notification.body;
    body.replace(QLatin1Char('\n'), QLatin1String(", "));
    SessionLog().Add(ActivityKind::Message, "Notification",
                     ToLatin1(notification.summary + QLatin1String(": ") + body));
}

void SnipeNotifier::OnAction(const QString& key, const QString& action)
{
    if (action == QLatin1String(kEditAction) && key != kSummaryKey)
        EditSnipe(key);
    else
        ShowWindow();
}

void SnipeNotifier::ShowWindow()
{
    QWidget& window = Window();
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

void SnipeNotifier::EditSnipe(const QString& itemId)
{
    ShowWindow();
    m_pendingEdit = itemId;
    m_editDeadline.start();
    // After the caller (a D-Bus signal, a tray click) has returned: the dialog is modal.
    QTimer::singleShot(0, this, [this] { TryEdit(); });
}

void SnipeNotifier::TryEdit()
{
    if (m_pendingEdit.isEmpty())
        return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // A dialog is open already (perhaps the edit dialog itself): it comes first.
        m_pendingEdit.clear();
        modal->raise();
        modal->activateWindow();
        return;
    }
    // An action is under way: the edit dialog opens once it has ended.
    if (m_host.ActionUnderWay())
        return;
    m_editDeadline.stop();
    const QString itemId = std::exchange(m_pendingEdit, QString());
    if (!m_host.OpenEdit(itemId))
        m_host.ShowNotifierStatus(QStringLiteral("Item %1 is no longer in the list").arg(itemId));
}

QString SnipeNotifier::TraySummary() const
{
    if (m_account.isEmpty())
        return QString::fromLatin1(kApplicationName);
    return FromLatin1(SnipeListSummary(m_rows, m_host.NotifierServiceNow()));
}

void SnipeNotifier::UpdateTray()
{
    if (m_tray == nullptr)
        return;
    m_tray->setToolTip(TraySummary());
    // The window may get its icon after the tray was made.
    const QIcon icon = Window().windowIcon();
    if (!icon.isNull() && icon.cacheKey() != m_tray->icon().cacheKey())
        m_tray->setIcon(icon);
}

QIcon SnipeNotifier::WindowIcon() const
{
    const QIcon icon = Window().windowIcon();
    return icon.isNull() ? Window().style()->standardIcon(QStyle::SP_ComputerIcon) : icon;
}

} // namespace tzm
