/*
 * Keeps a bounded list of received requests and writes it out as compact JSON; it does no locking,
 * so callers on several threads must serialise their calls.
 */
#include "RequestLog.h"

#include <utility>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tzm::sandbox
{
namespace
{

// Latin-1 gives each byte the character of the same number, so a byte that is not valid UTF-8
// survives: 0xE9 becomes U+00E9.
QString Bytes(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void RequestLog::Add(LogEntry entry)
{
    // Dropping the oldest entry before adding keeps the size from passing the bound.
    if (m_entries.size() >= kMaxEntries)
        m_entries.pop_front();
    m_entries.push_back(std::move(entry));
}

std::string RequestLog::ToJson() const
{
    QJsonArray array;
    for (const auto& entry : m_entries) {
        QJsonObject object;
        object["method"] = Bytes(entry.method);
        object["target"] = Bytes(entry.target);
        object["host"] = Bytes(entry.host);
        object["userAgent"] = Bytes(entry.userAgent);
        object["accept"] = Bytes(entry.accept);
        object["referer"] = Bytes(entry.referer);
        object["cookie"] = Bytes(entry.cookie);
        object["contentType"] = Bytes(entry.contentType);
        object["bodySize"] = static_cast<qint64>(entry.bodySize);
        object["time"] = static_cast<qint64>(entry.timeMs);
        object["remotePort"] = entry.remotePort;
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace tzm::sandbox
