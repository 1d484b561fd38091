#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <mutex>
#include <string>
#include <vector>

namespace tzm::test
{

// One Notify call as the service received it.
struct ReceivedNotification {
    uint id = 0;
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    int urgency = -1;     // the "urgency" hint; -1 without one
    QString desktopEntry; // the "desktop-entry" hint; empty without one
    int imageWidth = 0;   // the "image-data" hint's size; 0 without one
    int imageHeight = 0;
    int expireTimeout = 0;
};

class NotificationService;

// A desktop notification service for tests: org.freedesktop.Notifications on the given bus,
// served from a thread of its own (so that a client that waited for it on the GUI thread would
// still be answered). It records every Notify call and sends ActionInvoked and
// NotificationClosed on demand, as a click on a notification would.
class NotificationServer
{
public:
    // capabilities: what GetCapabilities answers. Throws std::runtime_error when the name
    // cannot be taken.
    explicit NotificationServer(const std::string& busAddress,
                                QStringList capabilities = {QStringLiteral("body"),
                                                            QStringLiteral("actions")});
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    std::vector<ReceivedNotification> Received() const;
    void InvokeAction(uint id, const QString& actionKey);
    void Close(uint id, uint reason);

private:
    QThread m_thread;
    NotificationService* m_service = nullptr;
    QString m_connectionName;
};

// The service object behind NotificationServer; public for moc only.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationService(QStringList capabilities) : m_capabilities(std::move(capabilities))
    {
    }
    std::vector<ReceivedNotification> Received() const;

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expire_timeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action_key);

private:
    QStringList m_capabilities;
    mutable std::mutex m_mutex;
    std::vector<ReceivedNotification> m_received;
    uint m_nextId = 1;
};

} // namespace tzm::test
