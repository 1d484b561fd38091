#include "platform/StopSignal.h"

namespace tzm
{

void StopSignal::Raise()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raised = true;
    }
    m_wake.notify_all();
}

bool StopSignal::Raised() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_raised;
}

void StopSignal::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_raised = false;
}

void StopSignal::Notify()
{
    // Taking the lock orders the caller's change before a waiter's next check: a waiter either
    // saw it already or is asleep and gets this wake-up.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_wake.notify_all();
}

bool StopSignal::WaitFor(std::chrono::milliseconds period, const std::function<bool()>& done)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool ended = m_wake.wait_for(lock, period, [&] { return m_raised || (done && done()); });
    return !ended;
}

bool StopSignal::WaitUntilDone(const std::function<bool()>& done)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    bool finished = false;
    m_wake.wait(lock, [&] {
        finished = done();
        return finished || m_raised;
    });
    return finished;
}

StopSignal& ShutdownSignal()
{
    static StopSignal signal;
    return signal;
}

} // namespace tzm
