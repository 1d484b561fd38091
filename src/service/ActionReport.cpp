/*
 * Sends the first message of a user's action to an error box and later ones to a status sink or,
 * without one, to the activity log. An atomic flag hands out the box; a mutex guards the sink and
 * the held settings answer. The free functions go through the action when there is one and
 * straight to a box otherwise.
 */
#include "service/ActionReport.h"

#include <utility>

#include "platform/MessageBox.h"
#include "text/ActivityLog.h"

namespace tzm
{
ActionReport::ActionReport(UserAction action, StatusSink status)
    : m_action(action), m_status(std::move(status))
{
}

void ActionReport::Message(const std::string& text)
{
    if (TakeBox()) {
        ShowError(text);
        return;
    }
    StatusSink status;
    {
        // Copied under the lock and called after it is released, so a sink that blocks or calls
        // back into this report cannot deadlock on m_mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        status = m_status;
    }
    if (status)
        status(text);
    else
        SessionLog().Add(ActivityKind::Message, "Message", SessionLog().Masked(text));
}

void ActionReport::SetStatusSink(StatusSink status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = std::move(status);
}

bool ActionReport::TakeBox()
{
    // exchange sets the flag and returns its old value in one step, so of several threads just one
    // gets true.
    return !m_boxTaken.exchange(true);
}

void ActionReport::HoldSettingsRefusal(std::string answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_heldAnswer = std::move(answer);
}

std::optional<std::string> ActionReport::TakeSettingsRefusal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Leaves the member empty, so an answer is handed out once; a plain move would leave the
    // optional holding a moved-from string.
    return std::exchange(m_heldAnswer, std::nullopt);
}

void ReportError(const Action& action, const std::string& text)
{
    if (action)
        action->Message(text);
    else
        ShowError(text);
}

std::string UnreachableMessage(const Action& action, UserAction fallback, std::string_view itemId,
                               const TransportFailure& failure)
{
    return ActionFailureMessage(action ? action->Action() : fallback, itemId, failure);
}

void ReportUnreachable(const Action& action, UserAction fallback, std::string_view itemId,
                       const TransportFailure& failure)
{
    ReportError(action, UnreachableMessage(action, fallback, itemId, failure));
}

} // namespace tzm
