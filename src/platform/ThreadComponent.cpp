/*
 * Runs a handler on a worker thread and ends it within a time bound. m_active and the stop signal
 * ask the handler to end; m_running, under m_endMutex, tells whether it has. JoinOrExit waits on
 * m_running first, because std::thread::join has no time limit.
 */
#include "platform/ThreadComponent.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tzm
{

ThreadComponent::ThreadComponent(std::string name, StopSignal& stop)
    : m_name(std::move(name)), m_stop(stop)
{
}

ThreadComponent::~ThreadComponent()
{
    Deactivate();
    JoinOrExit({this});
}

void ThreadComponent::Start()
{
    if (m_started || !m_handler)
        return;
    m_started = true;
    m_active = true;
    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        // Set before the thread exists, so a Join right after Start cannot take the worker for
        // ended.
        m_running = true;
    }
    m_thread = std::thread([this] {
        m_handler(*this);
        std::lock_guard<std::mutex> lock(m_endMutex);
        m_running = false;
        m_ended.notify_all();
    });
}

bool ThreadComponent::Active() const
{
    return m_active.load() && !m_stop.Raised();
}

void ThreadComponent::Deactivate()
{
    m_active = false;
    // Must follow the store: a woken sleeper checks m_active again.
    m_stop.Notify();
}

bool ThreadComponent::Sleep(std::chrono::milliseconds period)
{
    m_stop.WaitFor(period, [this] { return !m_active.load(); });
    return Active();
}

bool ThreadComponent::SleepUntil(std::chrono::milliseconds period,
                                 const std::function<bool()>& wanted)
{
    m_stop.WaitFor(period, [this, &wanted] { return !m_active.load() || wanted(); });
    return Active();
}

bool ThreadComponent::Running() const
{
    std::lock_guard<std::mutex> lock(m_endMutex);
    return m_running;
}

bool ThreadComponent::Join(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock(m_endMutex);
    return m_ended.wait_for(lock, bound, [this] { return !m_running; });
}

void JoinOrExit(std::initializer_list<ThreadComponent*> workers, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool stuck = false;
    for (ThreadComponent* worker : workers) {
        // With a bound of 2500 ms, a first worker that takes 2000 leaves the second 500; once
        // spent, the wait is 0, which still accepts a worker that has ended.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (worker->Join(std::max(left, std::chrono::milliseconds(0)))) {
            // A worker that was never started passes Join but has no thread.
            if (worker->m_thread.joinable())
                worker->m_thread.join();
            continue;
        }
        std::fprintf(stderr, "worker %s did not stop in time\n", worker->m_name.c_str());
        stuck = true;
    }
    if (stuck) {
        // Leaving now is the only way no thread touches its owner after the owner is gone.
        std::fflush(nullptr);
        // Runs no destructors or exit handlers while the stuck thread is still going.
        std::_Exit(kStuckShutdownExitCode);
    }
}

} // namespace tzm
