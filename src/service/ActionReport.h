#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "service/ActionFailure.h"

namespace tzm
{

// What one action of the user tells the user: its first message is the error box, every later
// one goes to the status bar (and so to the activity log) instead, so that no action shows
// more than one box. An action runs on several threads (the GUI thread, a worker, the refresh
// that follows it); every method may be called from any thread.
class ActionReport
{
public:
    using StatusSink = std::function<void(const std::string& text)>;
    // Without a status sink the later messages go to the activity log alone.
    ActionReport(UserAction action, StatusSink status);

    UserAction Action() const { return m_action; }

    // A box the first time, a status text afterwards. A box from a worker returns once the
    // user has closed it.
    void Message(const std::string& text);
    // Claims the one box for a caller that shows it its own way; false once it is taken (the
    // caller then says it in the status bar).
    bool TakeBox();
    // Where the later messages go from now on: the window that carries the action on (the main
    // window, for the refresh after an upload).
    void SetStatusSink(StatusSink status);
    bool BoxTaken() const { return m_boxTaken.load(); }

    // A login's refused settings answer waits for the listing that follows: refused with the
    // same answer, it is the login that was refused.
    void HoldSettingsRefusal(std::string answer);
    std::optional<std::string> TakeSettingsRefusal();

private:
    const UserAction m_action;
    std::atomic<bool> m_boxTaken{false};
    std::mutex m_mutex; // the status sink and the held answer
    StatusSink m_status;
    std::optional<std::string> m_heldAnswer;
};

// An action as the operations are handed it; empty in background work (the timed price pass, a
// refresh nobody asked for through an action).
using Action = std::shared_ptr<ActionReport>;

// A message of an operation: through its action when there is one (at most one box per
// action), otherwise a box.
void ReportError(const Action& action, const std::string& text);

// A user's action that could not reach the service (ActionFailureMessage). The operation's
// action names it when there is one (a delete within an edit is the edit); `fallback`
// otherwise.
void ReportUnreachable(const Action& action, UserAction fallback, std::string_view itemId,
                       const TransportFailure& failure);
// The text ReportUnreachable shows.
std::string UnreachableMessage(const Action& action, UserAction fallback, std::string_view itemId,
                               const TransportFailure& failure);

} // namespace tzm
