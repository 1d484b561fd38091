#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

#include "platform/StopSignal.h"

namespace tzm
{

// Runs one handler once on its own thread. The handler loops until the component is deactivated
// or its stop signal is raised; Sleep() waits on that signal, so either wakes a sleeping worker at
// once instead of after its period.
// Lifetime: the destructor deactivates and joins; a thread that does not end within the shutdown
// bound would go on using its owner after the owner is gone, so the process ends instead
// (JoinOrExit). No thread ever outlives its component.
class ThreadComponent
{
public:
    using Handler = std::function<void(ThreadComponent&)>;

    explicit ThreadComponent(std::string name = {}, StopSignal& stop = ShutdownSignal());
    ~ThreadComponent();
    ThreadComponent(const ThreadComponent&) = delete;
    ThreadComponent& operator=(const ThreadComponent&) = delete;

    // Before Start() only.
    void SetOnRun(Handler handler) { m_handler = std::move(handler); }
    // Starts the thread; a component runs at most once in its life.
    void Start();
    // False once deactivated or once the stop signal is raised.
    bool Active() const;
    // Asks the handler to end; wakes it if it sleeps.
    void Deactivate();
    // Sleeps up to the period; returns Active() afterwards (false as soon as deactivated).
    bool Sleep(std::chrono::milliseconds period);
    // The same, ending early once `wanted()` holds (read under the stop signal's lock: atomics
    // only); whoever makes it hold calls Notify() on the stop signal.
    bool SleepUntil(std::chrono::milliseconds period, const std::function<bool()>& wanted);
    // True while the handler runs.
    bool Running() const;
    // Waits for the handler to end; false if it did not within the bound.
    bool Join(std::chrono::milliseconds bound);

    static constexpr std::chrono::milliseconds kShutdownBound{2500};

private:
    friend void JoinOrExit(std::initializer_list<ThreadComponent*>, std::chrono::milliseconds);

    std::string m_name;
    StopSignal& m_stop;
    Handler m_handler;
    std::thread m_thread;
    bool m_started = false;
    std::atomic<bool> m_active{false};
    mutable std::mutex m_endMutex;
    std::condition_variable m_ended;
    bool m_running = false; // guarded by m_endMutex
};

// What a process whose worker did not stop at shutdown exits with (EX_SOFTWARE).
inline constexpr int kStuckShutdownExitCode = 70;

// Joins the workers within one shared bound. A worker still running after it would use its owner
// once the owner is destroyed: the process then names it on stderr and ends at once with
// kStuckShutdownExitCode. The owner deactivates the workers and cancels their transfers first.
void JoinOrExit(std::initializer_list<ThreadComponent*> workers,
                std::chrono::milliseconds bound = ThreadComponent::kShutdownBound);

} // namespace tzm
