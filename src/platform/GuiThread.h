#pragma once

#include <functional>

class QObject;

namespace tzm
{

// Hand-off of work to the GUI thread. Every call names a context object living on the GUI
// thread; work for a context that has been destroyed is dropped, so a worker can never touch
// a window after it is gone.

bool IsGuiThread();

// Queued, fire and forget; calls posted from one thread run in the order they were posted.
void PostToGui(QObject* context, std::function<void()> work);

// Runs the work on the GUI thread and waits until it has run (at once when already there).
// Gives false without running it when shutdown began or the context went away first.
bool RunOnGui(QObject* context, std::function<void()> work);

// From now on RunOnGui() no longer waits: workers finishing during shutdown skip their
// hand-offs instead of waiting for a GUI thread that is joining them. Raises ShutdownSignal(),
// which ends every worker's wait at once.
void BeginGuiShutdown();
bool GuiShuttingDown();
// Tests start a new life after a shutdown.
void ResetGuiShutdown();

} // namespace tzm
