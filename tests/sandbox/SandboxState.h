/*
 * Answers lookups on one parsed snapshot of the sandbox's state. The constructor parses the text
 * once and the lookups scan the arrays in it, so later changes in the sandbox show only in an
 * object built from fresh JSON. Text that is no JSON object, or a name that is not there, gives
 * empty objects and zeros rather than an error.
 */
#pragma once

#include <cstdint>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tzm::test
{

// Reads the sandbox's /__admin/state JSON.
class SandboxState
{
public:
    explicit SandboxState(const std::string& json)
        : m_root(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object())
    {
    }

    std::int64_t Number(const char* key) const
    {
        return static_cast<std::int64_t>(m_root[key].toDouble());
    }

    QJsonObject Item(const std::string& id) const
    {
        for (const auto& value : m_root["items"].toArray()) {
            if (value.toObject()["id"].toString().toStdString() == id)
                return value.toObject();
        }
        return {};
    }

    // End time of an item on the service clock, as the listings write it.
    std::string ServiceEnd(const std::string& id) const
    {
        // An unknown id counts as end 0. With end 1000 and clockOffset 50 the text is "1050".
        return std::to_string(static_cast<std::int64_t>(Item(id)["end"].toDouble()) +
                              Number("clockOffset"));
    }

    QJsonObject Snipe(const std::string& user, const std::string& id) const
    {
        for (const auto& account : m_root["accounts"].toArray()) {
            if (account.toObject()["username"].toString().toStdString() != user)
                continue;
            for (const auto& snipe : account.toObject()["snipes"].toArray()) {
                if (snipe.toObject()["item"].toString().toStdString() == id)
                    return snipe.toObject();
            }
        }
        return {};
    }

private:
    QJsonObject m_root;
};

} // namespace tzm::test
