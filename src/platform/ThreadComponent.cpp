#include "platform/ThreadComponent.h"

#include <cstdio>

namespace tzm {

ThreadComponent::ThreadComponent(std::string name) : m_name(std::move(name)) {}

ThreadComponent::~ThreadComponent()
{
    Deactivate();
    if (!m_thread.joinable())
        return;
    if (Join(kShutdownBound)) {
        m_thread.join();
    } else {
        // Owners join their workers before destroying what the handlers use; a thread still
        // stuck here is left behind rather than blocking the exit.
        std::fprintf(stderr, "worker %s did not stop in time\n", m_name.c_str());
        m_thread.detach();
    }
}

void ThreadComponent::Start()
{
    if (m_started || !m_handler)
        return;
    m_started = true;
    m_state->active = true;
    m_state->running = true;
    m_thread = std::thread([this, state = m_state] {
        m_handler(*this);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->running = false;
        state->ended.notify_all();
    });
}

void ThreadComponent::Deactivate()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->active = false;
    m_state->wake.notify_all();
}

bool ThreadComponent::Sleep(std::chrono::milliseconds period)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->wake.wait_for(lock, period, [this] { return !m_state->active.load(); });
    return m_state->active.load();
}

bool ThreadComponent::Join(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->ended.wait_for(lock, bound, [this] { return !m_state->running.load(); });
}

} // namespace tzm
