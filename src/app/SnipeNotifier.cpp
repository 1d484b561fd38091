#include "app/SnipeNotifier.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>

#include <utility>

#include "app/Unit1.h"
#include "snipes/ColumnLayout.h"
#include "snipes/SnipeGridModel.h"
#include "text/ActivityLog.h"
#include "text/Latin1.h"

namespace tzm
{
namespace
{

constexpr int kTrayIntervalMs = 1000;
constexpr int kEditRetryMs = 250;
constexpr int kBalloonMs = 15000;
constexpr int kIconSide = 64;
// The icon-theme name notifications ask for when the window's icon has none.
constexpr const char* kIconName = "tovak-manager";
constexpr const char* kApplicationName = "Tovak Zeradad Manager";
// The start summary's key: no item id, so it never replaces an item's notification.
constexpr const char* kSummaryKey = ":summary";
constexpr const char* kMirrorKeySuffix = ":mirror";

std::vector<SnipeRow> GridRows(const SnipeGridModel& grid)
{
    std::vector<SnipeRow> rows;
    rows.reserve(static_cast<std::size_t>(grid.rowCount()));
    for (int r = 1; r < grid.GridRowCount(); ++r) {
        const GridRow* cells = grid.Row(r);
        if (cells == nullptr || cells->cells[GridColumn::ItemId].isEmpty())
            continue;
        SnipeRow row;
        row.itemId = ToLatin1(cells->cells[GridColumn::ItemId]);
        row.title = ToLatin1(cells->cells[GridColumn::Title]);
        row.highBid = ToLatin1(cells->cells[GridColumn::HighBid]);
        row.maxBid = ToLatin1(cells->cells[GridColumn::MaxBid]);
        row.timeToEnd = ToLatin1(cells->cells[GridColumn::TimeToEnd]);
        row.statusMain = ToLatin1(cells->cells[GridColumn::StatusMain]);
        row.statusMirror = ToLatin1(cells->cells[GridColumn::StatusMirror]);
        row.endTime = cells->endTime;
        rows.push_back(std::move(row));
    }
    return rows;
}

int GridRowOf(const SnipeGridModel& grid, const QString& itemId)
{
    for (int r = 1; r < grid.GridRowCount(); ++r) {
        if (grid.Cell(r, GridColumn::ItemId) == itemId)
            return r;
    }
    return 0;
}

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
    : m_window(window), m_desktop(bus)
{
    // Owned here, so that the menu loses the switch with the notifier.
    m_switch = new QAction(QStringLiteral("Notifications"), this);
    window.Settings1->addAction(m_switch);
    m_switch->setObjectName(QStringLiteral("Notifications1"));
    m_switch->setCheckable(true);
    m_switch->setChecked(true);

    // Both come from other threads or from inside a grid hand-off: look once that is done.
    connect(
        &window, &TForm1::listingApplied, this,
        [this](const QString& account) { LookAfterListing(account); }, Qt::QueuedConnection);
    connect(
        &window, &TForm1::pricePassEnded, this, [this] { LookAgain(); }, Qt::QueuedConnection);
    connect(&m_lookTimer, &QTimer::timeout, this, [this] { LookAgain(); });
    m_lookTimer.start(kLookIntervalMs);

    connect(&m_desktop, &DesktopNotifications::Failed, this,
            [this](const DesktopNotification& notification, const QString&) {
                ShowInTrayOrLog(notification);
            });
    connect(&m_desktop, &DesktopNotifications::ActionInvoked, this,
            [this](const QString& key, const QString& action) { OnAction(key, action); });

    m_editTimer.setInterval(kEditRetryMs);
    connect(&m_editTimer, &QTimer::timeout, this, [this] { TryEdit(); });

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
            if (key.isEmpty() || key == QLatin1String(kSummaryKey))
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
    if (FromLatin1(m_window.State().credentials().encodedUserName) != m_account)
        return;
    Look();
}

void SnipeNotifier::Look()
{
    SnipeLook look;
    look.rows = GridRows(m_window.Grid());
    look.serviceNow = m_window.ServiceNowSeconds();
    SnipeWatchStep step = NextSnipeEvents(m_watch, look);
    m_watch = std::move(step.next);
    m_rows = std::move(look.rows);
    UpdateTray();
    for (const SnipeEvent& event : step.events)
        Show(event);
}

void SnipeNotifier::Show(const SnipeEvent& event)
{
    DesktopNotification notification;
    notification.summary = FromLatin1(EventSummaryText(event));
    notification.body = FromLatin1(EventBodyText(event));
    // An item's later news takes the place of its earlier ones on the screen; the mirror's
    // outcome stands beside the main server's.
    notification.key = FromLatin1(event.itemId);
    if (event.kind == SnipeEventKind::StartSummary)
        notification.key = QString::fromLatin1(kSummaryKey);
    else if (event.kind == SnipeEventKind::MirrorFinished)
        notification.key += QLatin1String(kMirrorKeySuffix);
    notification.actions.append({QString::fromLatin1(kShowAction), QStringLiteral("Show")});
    if (event.kind == SnipeEventKind::Outbid || event.kind == SnipeEventKind::EndingSoonOutbid)
        notification.actions.append(
            {QString::fromLatin1(kEditAction), QStringLiteral("Edit snipe")});
    if (event.kind == SnipeEventKind::EndingSoonOutbid)
        notification.urgency = DesktopNotification::Urgency::Critical;

    if (!NotificationsOn()) {
        ShowInActivityLog(notification);
        return;
    }
    const QIcon icon = m_window.windowIcon();
    const QString iconName = icon.name().isEmpty() ? QString::fromLatin1(kIconName) : icon.name();
    m_desktop.SetSender(QString::fromLatin1(kApplicationName), iconName,
                        icon.isNull() ? QImage() : icon.pixmap(kIconSide).toImage());
    m_desktop.Send(notification);
}

void SnipeNotifier::ShowInTrayOrLog(const DesktopNotification& notification)
{
    if (NotificationsOn() && m_tray != nullptr && m_tray->isVisible() &&
        QSystemTrayIcon::supportsMessages()) {
        m_balloonKey = Offers(notification, kEditAction) ? notification.key : QString();
        m_tray->showMessage(notification.summary, notification.body, WindowIcon(), kBalloonMs);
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
    if (action == QLatin1String(kEditAction) && key != QLatin1String(kSummaryKey))
        EditSnipe(key);
    else
        ShowWindow();
}

void SnipeNotifier::ShowWindow()
{
    m_window.setWindowState((m_window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void SnipeNotifier::EditSnipe(const QString& itemId)
{
    ShowWindow();
    m_pendingEdit = itemId;
    m_editWaited.start();
    // After the caller (a D-Bus signal, a tray click) has returned: the dialog is modal.
    QTimer::singleShot(0, this, [this] { TryEdit(); });
}

void SnipeNotifier::TryEdit()
{
    m_editTimer.stop();
    if (m_pendingEdit.isEmpty())
        return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // A dialog is open already (perhaps the edit dialog itself): it comes first.
        m_pendingEdit.clear();
        modal->raise();
        modal->activateWindow();
        return;
    }
    if (!m_window.Button8->isEnabled()) {
        // An action is under way; the edit dialog opens once it has ended.
        if (m_editWaited.elapsed() < kEditWaitMs)
            m_editTimer.start();
        else
            m_pendingEdit.clear();
        return;
    }
    const QString itemId = std::exchange(m_pendingEdit, QString());
    const int gridRow = GridRowOf(m_window.Grid(), itemId);
    if (gridRow == 0) {
        m_window.SetStatusText(0, QStringLiteral("Item %1 is no longer in the list").arg(itemId));
        return;
    }
    m_window.SelectGridRow(gridRow);
    m_window.Button8Click();
}

QString SnipeNotifier::TraySummary() const
{
    if (m_account.isEmpty())
        return QString::fromLatin1(kApplicationName);
    return FromLatin1(SnipeListSummary(m_rows, m_window.ServiceNowSeconds()));
}

void SnipeNotifier::UpdateTray()
{
    if (m_tray == nullptr)
        return;
    m_tray->setToolTip(TraySummary());
    // The window may get its icon after the tray was made.
    const QIcon icon = m_window.windowIcon();
    if (!icon.isNull() && icon.cacheKey() != m_tray->icon().cacheKey())
        m_tray->setIcon(icon);
}

QIcon SnipeNotifier::WindowIcon() const
{
    const QIcon icon = m_window.windowIcon();
    return icon.isNull() ? m_window.style()->standardIcon(QStyle::SP_ComputerIcon) : icon;
}

} // namespace tzm
