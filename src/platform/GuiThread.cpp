#include "platform/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/StopSignal.h"

namespace tzm
{
namespace
{

struct Rendezvous {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    bool abandoned = false;
};

// Work for the GUI thread waits in a queue of our own, under a std::mutex, and Qt carries only a
// wake-up with no data. The hand-off of the work itself is then visible to the thread sanitizer
// (Qt's own locks are not, in a Qt that was not built with it).
struct Entry {
    QPointer<QObject> context;
    std::function<void()> work;
};

class Dispatcher : public QObject
{
    Q_OBJECT
public:
    // One wake-up per entry: runs the oldest entry, unless its context is gone.
    Q_INVOKABLE void RunNext()
    {
        Entry entry;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty())
                return;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!entry.context.isNull())
            entry.work();
    }

    void Post(QObject* context, std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(Entry{context, std::move(work)});
        }
        QMetaObject::invokeMethod(this, "RunNext", Qt::QueuedConnection);
    }

private:
    std::mutex m_mutex;
    std::deque<Entry> m_queue;
};

// Made before main() runs, so on the thread that becomes the GUI thread, and before any worker
// can post to it.
Dispatcher g_dispatcher;

} // namespace

bool IsGuiThread()
{
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void PostToGui(QObject* context, std::function<void()> work)
{
    if (context == nullptr)
        return;
    g_dispatcher.Post(context, std::move(work));
}

bool RunOnGui(QObject* context, std::function<void()> work)
{
    if (context == nullptr)
        return false;
    if (IsGuiThread()) {
        work();
        return true;
    }
    if (GuiShuttingDown())
        return false;

    auto rendezvous = std::make_shared<Rendezvous>();
    QPointer<QObject> guard(context);
    g_dispatcher.Post(context, [rendezvous, &work] {
        {
            std::lock_guard<std::mutex> lock(rendezvous->mutex);
            if (rendezvous->abandoned)
                return;
            rendezvous->started = true;
        }
        work();
        std::lock_guard<std::mutex> lock(rendezvous->mutex);
        rendezvous->finished = true;
        rendezvous->done.notify_all();
    });

    std::unique_lock<std::mutex> lock(rendezvous->mutex);
    for (;;) {
        if (rendezvous->done.wait_for(lock, std::chrono::milliseconds(50),
                                      [&] { return rendezvous->finished; }))
            return true;
        // Once the GUI thread runs the work it finishes it, so only an unstarted hand-off
        // may be abandoned (the work captured by reference is then never touched).
        if (!rendezvous->started && (GuiShuttingDown() || guard.isNull())) {
            rendezvous->abandoned = true;
            return false;
        }
    }
}

void BeginGuiShutdown()
{
    ShutdownSignal().Raise();
}

bool GuiShuttingDown()
{
    return ShutdownSignal().Raised();
}

void ResetGuiShutdown()
{
    ShutdownSignal().Clear();
}

} // namespace tzm

#include "GuiThread.moc"
