#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QDBusPendingCallWatcher;

namespace tzm
{

// One notification for the desktop. Every text is plain text, whatever it holds.
struct DesktopNotification {
    enum class Urgency { Low = 0, Normal = 1, Critical = 2 };

    QString summary;
    QString body;
    // What the user may choose, as key and label ({"edit", "Edit snipe"}); "default" is what
    // clicking the notification itself does.
    QList<QPair<QString, QString>> actions;
    // A later notification with the same key replaces this one on the screen.
    QString key;
    Urgency urgency = Urgency::Normal;
};

// A notification's text as it goes out: control characters (C0, DEL, C1) as "\xHH" escapes, as
// the grid shows them (a body keeps its line feeds and tabs, a summary escapes them too); then
// cut to `limit` characters, the last of them "\u2026", never inside an escape.
inline constexpr int kNotificationSummaryLimit = 200;
inline constexpr int kNotificationBodyLimit = 1000;
QString NotificationText(const QString& text, int limit, bool keepLineBreaks);

// The desktop's notification service: org.freedesktop.Notifications on the session bus.
// GUI thread only. Nothing here ever blocks: every call is asynchronous with a bound, and its
// outcome comes back as a signal. Whatever goes wrong (no bus, no service, an error answer, no
// answer within kCallTimeoutMs) is reported through Failed(), never shown to the user.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 5000;
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    // The bus is the session bus in the program; tests give a private one.
    explicit DesktopNotifications(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // Who sends: the application's name; the id of its desktop entry (the file's name without
    // ".desktop"), under which the desktop files and configures its notifications; an icon name
    // from the icon theme; and the icon itself (sent along as "image-data" for desktops where
    // the name is not installed). Any may be empty.
    void SetSender(const QString& applicationName, const QString& desktopEntry,
                   const QString& iconName, const QImage& icon);

    // Shows the notification once the service's capabilities are known (asked for once). Ends in
    // Delivered or Failed, later, on this thread.
    void Send(const DesktopNotification& notification);

signals:
    void Delivered(const QString& key);
    void Failed(const tzm::DesktopNotification& notification, const QString& reason);
    // The user chose an action of the notification with this key.
    void ActionInvoked(const QString& key, const QString& action);

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

private:
    enum class Capabilities { Unknown, Asking, Known };

    void AskCapabilities();
    void Call(const DesktopNotification& notification);
    void FailLater(const DesktopNotification& notification, const QString& reason);
    void Forget(uint id);

    QDBusConnection m_bus;
    Capabilities m_capabilities = Capabilities::Unknown;
    bool m_markup = false;                // the body is read as markup and must be escaped
    bool m_actions = false;               // the service shows actions
    QList<DesktopNotification> m_waiting; // sent before the capabilities were known
    QString m_applicationName;
    QString m_desktopEntry;
    QString m_iconName;
    QImage m_icon;
    QHash<uint, QString> m_keyOfId; // notifications on the screen
    QHash<QString, uint> m_idOfKey;
};

} // namespace tzm
