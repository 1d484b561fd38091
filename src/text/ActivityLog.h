#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tzm
{

enum class ActivityKind {
    Status,  // a text of a status panel
    Message, // the text of a box shown to the user
};

struct ActivityEntry {
    std::uint64_t sequence = 0;      // 1, 2, ... in the order the texts arrived
    std::int64_t localMs = 0;        // local clock, milliseconds since 1970 (UTC)
    std::int64_t serviceSeconds = 0; // service clock: local seconds minus the skew known then
    ActivityKind kind = ActivityKind::Status;
    std::string source; // where it was shown, e.g. "Status (service)"
    std::string text;   // 8-bit text as it was shown, with passwords masked
};

// The session's activity: every status text and every message with its time, the newest
// kept up to a bound (older ones are dropped), until the program ends. No widgets: windows read
// it, the program and its operations write to it.
// Thread-safe: Add() may be called from any thread and never waits for the GUI thread. Texts
// are masked (MaskSecrets) before they are stored, so no password is ever held.
class ActivityLog
{
public:
    static constexpr std::size_t kDefaultCapacity = 5000;
    explicit ActivityLog(std::size_t capacity = kDefaultCapacity);

    // An empty text (a panel cleared) is not an entry.
    void Add(ActivityKind kind, std::string_view source, std::string_view text);

    // The entries still held whose sequence is above the given one, oldest first.
    std::vector<ActivityEntry> EntriesAfter(std::uint64_t sequence) const;
    std::vector<ActivityEntry> Entries() const { return EntriesAfter(0); }
    std::uint64_t LastSequence() const;
    std::size_t Size() const;
    std::size_t Capacity() const { return m_capacity; }

    // Local minus service clock, in seconds; the listing sets it when it reads the clock.
    void SetClockSkew(std::int32_t skew) { m_skew = skew; }
    // The texts to mask besides "password=" values: the current password, plain and encoded.
    void SetSecrets(std::vector<std::string> secrets);
    // The text as an entry would hold it: passwords masked. Boxes show it so too.
    std::string Masked(std::string_view text) const;
    // Tests replace the local clock (milliseconds since 1970).
    void SetLocalClock(std::function<std::int64_t()> clock);
    void Clear();

private:
    const std::size_t m_capacity;
    std::atomic<std::int32_t> m_skew{0};
    mutable std::mutex m_mutex;
    std::deque<ActivityEntry> m_entries;
    std::uint64_t m_lastSequence = 0;
    std::vector<std::string> m_secrets;
    std::function<std::int64_t()> m_localClock;
};

// The program's one log, alive until the process ends.
ActivityLog& SessionLog();

} // namespace tzm
