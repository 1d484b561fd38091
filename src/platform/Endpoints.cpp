/*
 * Reads the program's hosts, ports, CA files and link texts from an INI file. A table maps each
 * accepted key to a setter that checks the value and stores it in a local Endpoints; LoadEndpoints
 * runs the file's keys through that table. The first unknown key or malformed value ends the load
 * with an error, while a key absent from the file leaves its field as Endpoints initialises it.
 */
#include "platform/Endpoints.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <functional>
#include <map>

#include "platform/HostName.h"

namespace tzm
{
namespace
{

// Leaves `port` untouched on failure; "0", "65536" and "80x" are all refused.
bool ParsePort(const QString& text, int& port)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

// The colon test refuses "example.org:443" as well as IPv6 literals such as "::1".
bool IsPlainHost(const QString& text)
{
    const std::string host = text.toStdString();
    return IsValidHostName(host) && host.find(':') == std::string::npos;
}

// Refuses empty text and control characters, tabs and line breaks among them; non-ASCII letters
// pass.
bool IsPrintableLine(const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return false;
    }
    return !text.isEmpty();
}

} // namespace

EndpointsLoad LoadEndpoints(const std::string& path)
{
    EndpointsLoad result;
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    // QSettings reports no error for a missing file and would simply look empty, so this is
    // checked beforehand.
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        result.error = path + ": cannot read the file";
        return result;
    }
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        result.error = path + ": not a valid settings file";
        return result;
    }

    // The setters hold references into this object, so it must outlive the table below.
    Endpoints e;
    using Setter = std::function<bool(const QString&)>;
    auto host = [](std::string& target) {
        return Setter([&target](const QString& v) {
            if (!IsPlainHost(v))
                return false;
            target = v.toStdString();
            return true;
        });
    };
    auto port = [](int& target) {
        return Setter([&target](const QString& v) { return ParsePort(v, target); });
    };
    auto line = [](std::string& target) {
        return Setter([&target](const QString& v) {
            if (!IsPrintableLine(v))
                return false;
            target = v.toStdString();
            return true;
        });
    };
    // An empty value is accepted, but a path must be readable at load time; a relative one is
    // resolved against the working directory.
    auto caFile = [](std::string& target) {
        return Setter([&target](const QString& v) {
            if (!v.isEmpty() && !QFileInfo(v).isReadable())
                return false;
            target = v.toStdString();
            return true;
        });
    };
    // Keys are spelled section/name, as QSettings lists them. A new field needs an entry here, or
    // its key is refused as unknown.
    const std::map<QString, Setter> setters = {
        {QStringLiteral("service/host"), host(e.serviceHost)},
        {QStringLiteral("service/port"), port(e.servicePort)},
        {QStringLiteral("service/ca_file"), caFile(e.caFile)},
        {QStringLiteral("auction/us_host"), host(e.auctionUsHost)},
        {QStringLiteral("auction/us_default_host"), host(e.auctionUsDefaultHost)},
        {QStringLiteral("auction/german_host"), host(e.auctionGermanHost)},
        {QStringLiteral("auction/port"), port(e.auctionPort)},
        {QStringLiteral("auction/ca_file"), caFile(e.auctionCaFile)},
        {QStringLiteral("links/payment_host"), host(e.paymentHost)},
        {QStringLiteral("links/payee_account"), line(e.payeeAccount)},
        {QStringLiteral("links/support_address"), line(e.supportAddress)},
        {QStringLiteral("links/upload_referer"), line(e.uploadReferer)},
    };

    // Walks the keys in the file, not the table, which is why a missing key is no error.
    for (const QString& key : ini.allKeys()) {
        const auto it = setters.find(key);
        if (it == setters.end()) {
            result.error = path + ": unknown key " + key.toStdString();
            return result;
        }
        const QVariant value = ini.value(key);
        // A value with a comma reads back as a list; none of ours may hold one.
        if (value.typeId() != QMetaType::QString || !it->second(value.toString())) {
            result.error = path + ": malformed value for " + key.toStdString();
            return result;
        }
    }
    // Reached only when every key has passed, so a failed load hands out no half-filled set.
    result.endpoints = e;
    return result;
}

} // namespace tzm
