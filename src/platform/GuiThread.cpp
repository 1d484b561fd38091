#include "platform/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tzm {
namespace {

std::atomic<bool> g_shuttingDown{false};

struct Rendezvous {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    bool abandoned = false;
};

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
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

bool RunOnGui(QObject* context, std::function<void()> work)
{
    if (context == nullptr)
        return false;
    if (IsGuiThread()) {
        work();
        return true;
    }
    if (g_shuttingDown.load())
        return false;

    auto rendezvous = std::make_shared<Rendezvous>();
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [rendezvous, &work] {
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
        },
        Qt::QueuedConnection);

    std::unique_lock<std::mutex> lock(rendezvous->mutex);
    for (;;) {
        if (rendezvous->done.wait_for(lock, std::chrono::milliseconds(50),
                                      [&] { return rendezvous->finished; }))
            return true;
        // Once the GUI thread runs the work it finishes it, so only an unstarted hand-off
        // may be abandoned (the work captured by reference is then never touched).
        if (!rendezvous->started && (g_shuttingDown.load() || guard.isNull())) {
            rendezvous->abandoned = true;
            return false;
        }
    }
}

void BeginGuiShutdown()
{
    g_shuttingDown = true;
}

bool GuiShuttingDown()
{
    return g_shuttingDown.load();
}

void ResetGuiShutdown()
{
    g_shuttingDown = false;
}

} // namespace tzm
