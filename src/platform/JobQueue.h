#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace tzm
{

// Work for one worker thread, taken in the order it was put in. Each job has a kind; a newer job
// may replace the waiting jobs of its kind, and the running job's kind can be asked under the
// queue's lock. Any thread; Take() is the worker's.
class JobQueue
{
public:
    using Job = std::function<void()>;

    // Appends a job; with `replaceWaiting`, waiting jobs of the same kind are dropped first.
    // False once the queue is closed.
    bool Push(int kind, Job job, bool replaceWaiting = false);

    // The next job, waiting until there is one; nothing once the queue is closed. The job counts
    // as running until the next Take().
    std::optional<Job> Take();

    // Runs `action` under the queue's lock when the job running now has this kind; true if it ran.
    // The worker cannot start another job meanwhile.
    bool IfRunning(int kind, const std::function<void()>& action);

    // No job waits and none runs.
    bool Idle();

    // Drops the waiting jobs and wakes Take(); later Push() calls fail.
    void Close();

private:
    struct Entry {
        int kind;
        Job job;
    };
    static constexpr int kNone = -1;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_waiting;
    int m_running = kNone;
    bool m_closed = false;
};

} // namespace tzm
