/*
 * Runs queued jobs one by one on a thread that the first push starts. One mutex guards the queue
 * and both flags. Stopping is final: later pushes are dropped and no new thread is started.
 */
#include "service/CredentialsWorker.h"

namespace tzm
{

CredentialsWorker::CredentialsWorker(QObject* context)
    : m_context(context), m_cancel(std::make_unique<KeyringCancel>())
{
}

CredentialsWorker::~CredentialsWorker()
{
    Stop();
}

bool CredentialsWorker::Busy() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_running || !m_jobs.empty();
}

void CredentialsWorker::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        m_jobs.clear();
    }
    m_cancel->Cancel();
    m_wake.notify_all();
    // Joined with m_mutex released: Loop() takes it again after its job, so joining under the lock
    // would never end.
    if (m_thread.joinable())
        m_thread.join();
}

void CredentialsWorker::Push(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return;
        m_jobs.push_back(std::move(job));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Loop(); });
    }
    m_wake.notify_all();
}

void CredentialsWorker::Loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopped || !m_jobs.empty(); });
        if (m_stopped)
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        // Unlocked while the job runs, so that Push(), Busy() and Stop() on the GUI thread need
        // not wait for it.
        lock.unlock();
        job();
        lock.lock();
        m_running = false;
    }
}

} // namespace tzm
