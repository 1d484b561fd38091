/*
 * Runs a fake org.freedesktop.Notifications service on a D-Bus connection of its own and records
 * what clients send to it. The service object lives in a separate thread, where it is registered
 * and unregistered and from where its signals are posted, while tests read the record from another
 * thread under a mutex. The constructor starts that thread before it registers anything, and the
 * destructor unregisters before it drops the connection and stops the thread.
 */
#include "NotificationServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QMetaObject>

#include <atomic>
#include <stdexcept>

namespace tzm::test
{
namespace
{

// Makes each connection name unique, because Qt returns the existing connection when a name is
// already in use.
std::atomic<int> g_servers{0};

} // namespace

std::vector<ReceivedNotification> NotificationService::Received() const
{
    // The copy is made under the lock, as Notify may be appending on the service's thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

QStringList NotificationService::GetCapabilities()
{
    return m_capabilities;
}

uint NotificationService::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                 const QString& summary, const QString& body,
                                 const QStringList& actions, const QVariantMap& hints,
                                 int expire_timeout)
{
    ReceivedNotification received;
    received.appName = app_name;
    received.replacesId = replaces_id;
    received.appIcon = app_icon;
    received.summary = summary;
    received.body = body;
    received.actions = actions;
    received.expireTimeout = expire_timeout;
    if (hints.contains(QStringLiteral("urgency")))
        received.urgency = hints.value(QStringLiteral("urgency")).toInt();
    received.desktopEntry = hints.value(QStringLiteral("desktop-entry")).toString();
    if (hints.contains(QStringLiteral("image-data"))) {
        // The image structure arrives still undecoded. Its first two fields are width and height,
        // and the rest is left unread.
        const QDBusArgument image =
            hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
        image.beginStructure();
        image >> received.imageWidth >> received.imageHeight;
        // Ending the structure frees its reader, which holds a reference to the message.
        image.endStructure();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A nonzero replaces_id is returned unchanged and uses up no new id: calls with 0, 1 and 0
    // return 1, 1 and 2. A replacement still gets its own record.
    received.id = replaces_id != 0 ? replaces_id : m_nextId++;
    m_received.push_back(received);
    return received.id;
}

void NotificationService::CloseNotification(uint id)
{
    // Reason 3 is the specification's code for a notification closed by this call. The id is not
    // looked up, so an unknown one is signalled too.
    emit NotificationClosed(id, 3);
}

QString NotificationService::GetServerInformation(QString& vendor, QString& version,
                                                  QString& protocolVersion)
{
    // Qt D-Bus sends the return value first and then the reference parameters in order, which
    // gives name, vendor, version and specification version.
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("tzm-test-notifications");
}

NotificationServer::NotificationServer(const std::string& busAddress, QStringList capabilities)
    : m_connectionName(QStringLiteral("tzm-test-notification-server-%1").arg(++g_servers))
{
    m_service = new NotificationService(std::move(capabilities));
    m_service->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_service, &QObject::deleteLater);
    m_thread.start();
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromStdString(busAddress), m_connectionName);
    // Registered from the service's own thread, where the export's helpers must live.
    bool registered = false;
    // The blocking call makes it possible to capture locals by reference, and registered is
    // settled before it is tested below.
    if (bus.isConnected()) {
        QMetaObject::invokeMethod(
            m_service,
            [&] {
                registered =
                    bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_service,
                                       QDBusConnection::ExportAllSlots |
                                           QDBusConnection::ExportAllSignals) &&
                    bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
            },
            Qt::BlockingQueuedConnection);
    }
    if (!registered) {
        // The destructor does not run when the constructor throws, so the thread and the
        // connection are cleaned up here, after the error text is taken.
        const QString error = bus.lastError().message();
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(m_connectionName);
        throw std::runtime_error("cannot serve notifications: " + error.toStdString());
    }
}

NotificationServer::~NotificationServer()
{
    // Needs the service's event loop still running, so it must come before quit(). Signals posted
    // earlier are handled first, because the queue keeps its order.
    QMetaObject::invokeMethod(
        m_service,
        [name = m_connectionName] {
            QDBusConnection bus(name);
            bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        },
        Qt::BlockingQueuedConnection);
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread.quit();
    m_thread.wait();
}

std::vector<ReceivedNotification> NotificationServer::Received() const
{
    return m_service->Received();
}

void NotificationServer::InvokeAction(uint id, const QString& actionKey)
{
    // Signals leave from the service's own thread.
    QMetaObject::invokeMethod(
        m_service,
        [service = m_service, id, actionKey] { emit service->ActionInvoked(id, actionKey); },
        Qt::QueuedConnection);
}

void NotificationServer::Close(uint id, uint reason)
{
    // Returns without waiting for the signal, so the lambda holds copies of its values.
    QMetaObject::invokeMethod(
        m_service,
        [service = m_service, id, reason] { emit service->NotificationClosed(id, reason); },
        Qt::QueuedConnection);
}

} // namespace tzm::test
