#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tzm::test
{

// Processes GUI events until the condition holds or the deadline passes.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::milliseconds(10000))
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs work on a thread of its own, as a worker would, and serves the GUI thread meanwhile.
inline bool RunOnWorker(const std::function<void()>& work,
                        std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool finished = WaitUntil([&] { return done.load(); }, deadline);
    worker.join();
    return finished;
}

} // namespace tzm::test
