#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tzm {

// Runs one handler once on its own thread. The handler loops until the component is
// deactivated; Sleep() waits on a condition variable, so Deactivate() wakes a sleeping worker
// at once instead of after its period.
class ThreadComponent {
public:
    using Handler = std::function<void(ThreadComponent&)>;

    explicit ThreadComponent(std::string name = {});
    ~ThreadComponent(); // deactivates and joins within the shutdown bound
    ThreadComponent(const ThreadComponent&) = delete;
    ThreadComponent& operator=(const ThreadComponent&) = delete;

    void SetOnRun(Handler handler) { m_handler = std::move(handler); }
    // Starts the thread; a component runs at most once in its life.
    void Start();
    bool Active() const { return m_state->active.load(); }
    // Asks the handler to end; wakes it if it sleeps.
    void Deactivate();
    // Sleeps up to the period; returns Active() afterwards (false as soon as deactivated).
    bool Sleep(std::chrono::milliseconds period);
    // True while the handler runs.
    bool Running() const { return m_state->running.load(); }
    // Waits for the handler to end; false if it did not within the bound.
    bool Join(std::chrono::milliseconds bound);
    const std::string& Name() const { return m_name; }

    static constexpr std::chrono::milliseconds kShutdownBound{2500};

private:
    struct State {
        std::atomic<bool> active{false};
        std::atomic<bool> running{false};
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable ended;
    };

    std::string m_name;
    Handler m_handler;
    std::thread m_thread;
    bool m_started = false;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tzm
