/*
 * Keeps a bounded, mutex-guarded queue of masked texts, each with a time and a sequence number.
 * Add masks and stamps a text outside the lock, then numbers and stores it under the lock. A
 * reader passes the last sequence it has seen to EntriesAfter and gets only what came later.
 */
#include "text/ActivityLog.h"

#include <chrono>

#include "text/SecretMask.h"

namespace tzm
{
namespace
{

std::int64_t SystemMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t FloorSeconds(std::int64_t ms)
{
    // Rounds down for times before 1970 too: -1500 ms gives -(2499 / 1000) = -2, where plain
    // division would give -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

} // namespace

ActivityLog::ActivityLog(std::size_t capacity) : m_capacity(capacity > 0 ? capacity : 1) {}

void ActivityLog::Add(ActivityKind kind, std::string_view source, std::string_view text)
{
    if (text.empty())
        return;
    ActivityEntry entry;
    entry.kind = kind;
    entry.source = std::string(source);
    std::function<std::int64_t()> clock;
    std::vector<std::string> secrets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        clock = m_localClock;
        secrets = m_secrets;
    }
    // Masked outside the lock: a long answer does not hold up other threads' texts.
    entry.text = MaskSecrets(text, secrets);
    // Read before the sequence is assigned, so with several threads the times of neighbouring
    // entries can run slightly backwards.
    entry.localMs = clock ? clock() : SystemMilliseconds();
    entry.serviceSeconds = FloorSeconds(entry.localMs) - m_skew.load();

    std::lock_guard<std::mutex> lock(m_mutex);
    // Numbering and appending share one lock, which keeps the held sequences consecutive for
    // EntriesAfter.
    entry.sequence = ++m_lastSequence;
    m_entries.push_back(std::move(entry));
    while (m_entries.size() > m_capacity)
        m_entries.pop_front();
}

std::vector<ActivityEntry> ActivityLog::EntriesAfter(std::uint64_t sequence) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ActivityEntry> out;
    // Sequences are consecutive, so the first wanted entry is found by arithmetic.
    std::size_t first = 0;
    // With 5 to 9 held, 6 gives index 2, entry 7; 9 gives index 5, past the end, so nothing; 3
    // returns all five.
    if (!m_entries.empty() && sequence >= m_entries.front().sequence)
        first = static_cast<std::size_t>(sequence - m_entries.front().sequence + 1);
    if (first < m_entries.size())
        out.assign(m_entries.begin() + static_cast<std::ptrdiff_t>(first), m_entries.end());
    return out;
}

std::uint64_t ActivityLog::LastSequence() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastSequence;
}

std::size_t ActivityLog::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

std::string ActivityLog::Masked(std::string_view text) const
{
    std::vector<std::string> secrets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        secrets = m_secrets;
    }
    return MaskSecrets(text, secrets);
}

void ActivityLog::SetSecrets(std::vector<std::string> secrets)
{
    // Affects later texts only; stored entries are not masked again.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_secrets = std::move(secrets);
}

void ActivityLog::SetLocalClock(std::function<std::int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_localClock = std::move(clock);
}

void ActivityLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The sequence keeps counting, so a reader's last seen number stays valid.
    m_entries.clear();
}

ActivityLog& SessionLog()
{
    // Never destroyed: workers that end late may still write to it.
    static ActivityLog* const log = new ActivityLog();
    return *log;
}

} // namespace tzm
