/*
 * Passes jobs from pushing threads to a worker; one mutex guards the deque, the running kind and
 * the closed flag together.
 */
#include "platform/JobQueue.h"

#include <algorithm>

namespace tzm
{

bool JobQueue::Push(int kind, Job job, bool replaceWaiting)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return false;
        if (replaceWaiting)
            m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                           [kind](const Entry& e) { return e.kind == kind; }),
                            m_waiting.end());
        m_waiting.push_back(Entry{kind, std::move(job)});
    }
    m_wake.notify_one();
    return true;
}

std::optional<JobQueue::Job> JobQueue::Take()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_running = kNone;
    m_wake.wait(lock, [this] { return m_closed || !m_waiting.empty(); });
    if (m_closed)
        return std::nullopt;
    Entry next = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Set under the same lock as the pop, so Idle() cannot see the job as neither waiting nor
    // running.
    m_running = next.kind;
    return std::move(next.job);
}

bool JobQueue::IfRunning(int kind, const std::function<void()>& action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running != kind)
        return false;
    // The mutex is not recursive, so the action must not call back into this queue.
    action();
    return true;
}

bool JobQueue::Idle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting.empty() && m_running == kNone;
}

void JobQueue::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        // A job already taken is not interrupted; its kind stays set until the next Take().
        m_waiting.clear();
    }
    m_wake.notify_all();
}

} // namespace tzm
