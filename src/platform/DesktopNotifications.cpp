/*
 * Sends notifications to the desktop over D-Bus without waiting for an answer. Send() either
 * passes a notification straight to Call() or holds it in a queue until the service has told its
 * capabilities, because these decide whether actions are sent and whether the body is escaped.
 * Each answer to Notify ties the service's id to the caller's key in two hashes, which must change
 * together. Those hashes then supply the id to replace and turn the service's signals, which carry
 * only ids, back into keys. An error answer puts the capabilities back to unknown, so the next
 * Send() asks again.
 */
#include "platform/DesktopNotifications.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <utility>

#include "text/VisibleText.h"

namespace tzm
{

// The "image-data" hint: raw pixels as the notification protocol lays them out, (iiibiiay).
struct NotificationImage {
    int width = 0;
    int height = 0;
    // Bytes from the start of one row to the start of the next.
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

// In the type's namespace, where QtDBus's marshalling finds them.
QDBusArgument& operator<<(QDBusArgument& out, const NotificationImage& image)
{
    // The order written here is the wire format, so it must stay the same as in the reading
    // operator below.
    out.beginStructure();
    out << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
        << image.channels << image.data;
    out.endStructure();
    return out;
}

// qDBusRegisterMetaType needs both directions to compile, even for a type that is only sent.
const QDBusArgument& operator>>(const QDBusArgument& in, NotificationImage& image)
{
    in.beginStructure();
    in >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >>
        image.channels >> image.data;
    in.endStructure();
    return in;
}

} // namespace tzm

// The macro specialises a Qt template and must stand at global scope, hence the namespace closed
// before it and reopened after.
Q_DECLARE_METATYPE(tzm::NotificationImage)

namespace tzm
{
namespace
{

// Large enough for any desktop's notification icon, small enough for a D-Bus message.
constexpr int kIconSide = 64;

NotificationImage ImageOf(const QImage& icon)
{
    // The aspect ratio is kept, so a 128x32 icon becomes 64x16, and a smaller icon is enlarged.
    // RGBA8888 fixes the byte order on every machine and fits the struct's defaults of 8 bits, 4
    // channels and alpha.
    const QImage pixels =
        icon.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGBA8888);
    NotificationImage image;
    image.width = pixels.width();
    image.height = pixels.height();
    image.rowStride = static_cast<int>(pixels.bytesPerLine());
    // This constructor copies the bytes, so the result does not depend on the local image. A full
    // 64x64 icon takes 16384 bytes.
    image.data = QByteArray(reinterpret_cast<const char*>(pixels.constBits()),
                            static_cast<qsizetype>(pixels.sizeInBytes()));
    return image;
}

} // namespace

QString NotificationText(const QString& text, int limit, bool keepLineBreaks)
{
    const LineBreaks lineBreaks = keepLineBreaks ? LineBreaks::Keep : LineBreaks::Escape;
    // What is shown, one character (or one escape) a piece.
    QStringList pieces;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // A surrogate pair stays one piece, so the cut below cannot split it.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            pieces.append(text.mid(i, 2));
            ++i;
            continue;
        }
        if (u >= 0x100) {
            pieces.append(text.at(i));
            continue;
        }
        const auto byte = static_cast<char>(u);
        if (keepLineBreaks && u == '\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue; // the LF that follows is the line end
        // The unit is below 0x100 here, so it fits the single byte handed over; reading the result
        // as Latin-1 turns each byte back into one character.
        pieces.append(QString::fromLatin1(VisibleText(std::string_view(&byte, 1), lineBreaks)));
    }
    // Characters as the user counts them: a surrogate pair is one.
    const auto length = [](const QString& piece) {
        // An escape counts at its full written length: "\x07" is four characters.
        return piece.size() == 2 && piece.at(0).isHighSurrogate() ? 1 : piece.size();
    };
    // The whole length is counted first, so that a text of exactly `limit` characters goes out
    // uncut, without an ellipsis.
    qsizetype total = 0;
    for (const QString& piece : pieces)
        total += length(piece);
    if (total <= limit)
        return pieces.join(QString());
    QString out;
    qsizetype shown = 0;
    for (const QString& piece : pieces) {
        // One place is kept for the ellipsis: with a limit of 5, "abcdef" becomes "abcd…". A piece
        // that does not fit is dropped whole, so "abc" followed by "\x07" becomes "abc…", shorter
        // than the limit.
        if (shown + length(piece) > limit - 1)
            break;
        out += piece;
        shown += length(piece);
    }
    return out + QChar(0x2026);
}

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus)
{
    // QtDBus can only marshal the image inside a QVariant once its type is registered.
    qDBusRegisterMetaType<NotificationImage>();
    if (!m_bus.isConnected())
        return;
    // Signals of whoever owns the service name, now or later.
    m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                  QString::fromLatin1(kInterface), QStringLiteral("ActionInvoked"), this,
                  SLOT(OnActionInvoked(uint, QString)));
    // Slots are named by string here, so a changed parameter list in the header shows up only at
    // run time.
    m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                  QString::fromLatin1(kInterface), QStringLiteral("NotificationClosed"), this,
                  SLOT(OnNotificationClosed(uint, uint)));
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::SetSender(const QString& applicationName, const QString& desktopEntry,
                                     const QString& iconName, const QImage& icon)
{
    // These are read when a notification is handed to the service, so one still waiting goes out
    // with the latest sender.
    m_applicationName = applicationName;
    m_desktopEntry = desktopEntry;
    m_iconName = iconName;
    m_icon = icon;
}

void DesktopNotifications::Send(const DesktopNotification& notification)
{
    if (!m_bus.isConnected()) {
        FailLater(notification, QStringLiteral("no session bus"));
        return;
    }
    if (m_capabilities == Capabilities::Known) {
        Call(notification);
        return;
    }
    // Queue first, then ask: several calls before the answer share one question and go out in the
    // order they came.
    m_waiting.append(notification);
    AskCapabilities();
}

void DesktopNotifications::AskCapabilities()
{
    if (m_capabilities != Capabilities::Unknown)
        return;
    m_capabilities = Capabilities::Asking;
    const QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                // The watcher is still emitting its signal here, so it must not be deleted at
                // once.
                call->deleteLater();
                const QDBusPendingReply<QStringList> reply = *call;
                if (reply.isError()) {
                    // No service now: what waits fails, and the next notification asks again.
                    m_capabilities = Capabilities::Unknown;
                    // The queue is emptied before any signal goes out. A slot that answers
                    // Failed() with a new Send() then fills a fresh list and starts a new
                    // question, without touching the list being walked.
                    const QList<DesktopNotification> waiting = std::exchange(m_waiting, {});
                    for (const DesktopNotification& notification : waiting)
                        emit Failed(notification, reply.error().message());
                    return;
                }
                const QStringList capabilities = reply.value();
                // Both flags must be set before the waiting notifications go out, since Call()
                // reads them.
                m_markup = capabilities.contains(QStringLiteral("body-markup"));
                m_actions = capabilities.contains(QStringLiteral("actions"));
                m_capabilities = Capabilities::Known;
                const QList<DesktopNotification> waiting = std::exchange(m_waiting, {});
                for (const DesktopNotification& notification : waiting)
                    Call(notification);
            });
}

void DesktopNotifications::Call(const DesktopNotification& notification)
{
    // The protocol wants one flat list of key, label, key, label, so two actions make four
    // strings.
    QStringList actions;
    if (m_actions) {
        for (const auto& [key, label] : notification.actions)
            actions << key << label;
    }
    QVariantMap hints;
    // The urgency hint must travel as a D-Bus byte; a plain int would be marshalled as another
    // type.
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(static_cast<uchar>(notification.urgency)));
    if (!m_desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    if (!m_icon.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageOf(m_icon)));
    // An id of 0 asks the service for a new notification.
    const uint replaces = notification.key.isEmpty() ? 0u : m_idOfKey.value(notification.key, 0u);
    // Control characters never reach the desktop (a NUL would cut the text short); a title of
    // thousands of characters is cut; outside text must not turn into markup on a service that
    // reads the body as markup.
    const QString summary =
        NotificationText(notification.summary, kNotificationSummaryLimit, false);
    // Escaping comes after the cut, so the limit counts characters as the user sees them and no
    // entity is cut apart: "a<b" counts as three and leaves as "a&lt;b".
    QString body = NotificationText(notification.body, kNotificationBodyLimit, true);
    if (m_markup)
        body = body.toHtmlEscaped();

    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // The order and types of these arguments are Notify's signature. The final -1 leaves the
    // display time to the service.
    message << m_applicationName << replaces << m_iconName << summary << body << actions << hints
            << -1;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isError()) {
                    // The service may be gone; ask again before the next one.
                    m_capabilities = Capabilities::Unknown;
                    emit Failed(notification, reply.error().message());
                    return;
                }
                const uint id = reply.value();
                if (!notification.key.isEmpty()) {
                    // The old id goes before the new one is stored. If 8 replaces 7, no entry for
                    // 7 stays behind; if the service answers with 7 again, forgetting afterwards
                    // would remove the fresh entries. With no earlier id this looks up 0 and finds
                    // nothing.
                    Forget(m_idOfKey.value(notification.key, 0u));
                    m_idOfKey.insert(notification.key, id);
                    m_keyOfId.insert(id, notification.key);
                }
                emit Delivered(notification.key);
            });
}

void DesktopNotifications::FailLater(const DesktopNotification& notification, const QString& reason)
{
    // Always after Send() has returned, as when the service answers.
    QTimer::singleShot(0, this,
                       [this, notification, reason] { emit Failed(notification, reason); });
}

// Drops an id from both hashes; an unknown id is ignored.
void DesktopNotifications::Forget(uint id)
{
    const auto found = m_keyOfId.find(id);
    if (found == m_keyOfId.end())
        return;
    // The key may belong to a newer id by now, and that entry must stay.
    if (m_idOfKey.value(found.value(), 0u) == id)
        m_idOfKey.remove(found.value());
    m_keyOfId.erase(found);
}

void DesktopNotifications::OnActionInvoked(uint id, const QString& action)
{
    // The entry is only read, so further actions of the same notification are still recognised
    // until it closes. A notification sent without a key is not in the hash.
    const auto found = m_keyOfId.constFind(id);
    // Other programs' notifications share the signal.
    if (found == m_keyOfId.constEnd())
        return;
    emit ActionInvoked(found.value(), action);
}

void DesktopNotifications::OnNotificationClosed(uint id, uint)
{
    // Whatever the reason for closing, the id is gone, so the next notification with this key
    // starts anew.
    Forget(id);
}

} // namespace tzm
