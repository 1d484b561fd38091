#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/GuiThread.h"
#include "platform/KeyStore.h"

class QObject;

namespace tzm
{

// The remembered login's file and keyring work, off the GUI thread: the keyring may hold a call
// for as long as its unlock prompt is open. Jobs run one at a time, in order, on a thread of the
// object's own; each hands its result to the GUI thread through the context object (dropped when
// the context is gone or the worker stopped). Made, used and destroyed on the GUI thread.
// Stop() (also the destructor) cancels the keyring call in progress (its prompt stays with the
// user), drops the jobs not begun and joins the thread.
class CredentialsWorker
{
public:
    explicit CredentialsWorker(QObject* context);
    ~CredentialsWorker();
    CredentialsWorker(const CredentialsWorker&) = delete;
    CredentialsWorker& operator=(const CredentialsWorker&) = delete;

    // work(cancel) on the worker's thread, then done(result) on the GUI thread. The work passes
    // cancel to every keyring call it makes.
    template <typename Result>
    void Run(std::function<Result(const KeyringCancel& cancel)> work,
             std::function<void(Result)> done)
    {
        QObject* context = m_context;
        const KeyringCancel* cancel = m_cancel.get();
        Push([context, cancel, work = std::move(work), done = std::move(done)] {
            auto result = std::make_shared<Result>(work(*cancel));
            if (!cancel->Cancelled())
                PostToGui(context, [done, result] { done(std::move(*result)); });
        });
    }

    // A job is queued or running (its result not yet handed over).
    bool Busy() const;
    void Stop();

private:
    void Push(std::function<void()> job);
    void Loop();

    QObject* m_context;
    std::unique_ptr<KeyringCancel> m_cancel;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false; // a job is being run
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace tzm
