#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tzm
{

// The stop of background work: raising it wakes every wait on it at once (the workers' sleeps,
// the price pass's pause and turn, the upload tool's pause) instead of each wait looking now and
// then. A wait that also ends for a reason of its own (a deactivation, a cancel) names that
// reason as its `done` check; whoever sets the reason calls Notify() afterwards, so the check is
// made again at once. Any thread.
class StopSignal
{
public:
    StopSignal() = default;
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Every wait, now and later, ends at once.
    void Raise();
    bool Raised() const;
    // A new life after a stop (tests make one window after another in one process).
    void Clear();
    // Makes every wait look at its `done` check again.
    void Notify();

    // Waits up to `period`, until the signal is raised or `done()` holds. `done` is called with
    // the signal's lock held: it may read and set atomics, never wait or take other locks.
    // True when the whole period passed without either.
    bool WaitFor(std::chrono::milliseconds period, const std::function<bool()>& done = {});
    // The same without a time limit; true when `done()` ended it, false when the signal did.
    bool WaitUntilDone(const std::function<bool()>& done);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_raised = false;
};

// The program's stop: BeginGuiShutdown() raises it when the main window closes.
StopSignal& ShutdownSignal();

} // namespace tzm
