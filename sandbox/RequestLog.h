#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace tzm::sandbox
{

struct LogEntry {
    std::string method;
    std::string target; // every "password=" value masked
    std::string host;
    std::string userAgent;
    std::string accept;
    std::string referer;
    std::string cookie;
    std::string contentType;
    long bodySize = 0;
    std::int64_t timeMs = 0; // epoch milliseconds
    int remotePort = 0;
};

// The requests the service and the auction site received, oldest first, up to a bound.
class RequestLog
{
public:
    static constexpr std::size_t kMaxEntries = 20000;

    void Add(LogEntry entry);
    void Clear() { m_entries.clear(); }
    // A JSON array; every byte of the texts is one character U+0000..U+00FF.
    std::string ToJson() const;

private:
    std::deque<LogEntry> m_entries;
};

} // namespace tzm::sandbox
