#include "service/ActionReport.h"

#include <utility>

#include "platform/MessageBox.h"
#include "text/ActivityLog.h"

namespace tzm
{
namespace
{

thread_local std::shared_ptr<ActionReport> t_action;

} // namespace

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
    return std::exchange(m_heldAnswer, std::nullopt);
}

std::shared_ptr<ActionReport> CurrentAction()
{
    return t_action;
}

ActionScope::ActionScope(std::shared_ptr<ActionReport> action)
    : m_previous(std::exchange(t_action, std::move(action)))
{
}

ActionScope::~ActionScope()
{
    t_action = std::move(m_previous);
}

void ReportError(const std::string& text)
{
    if (const std::shared_ptr<ActionReport> action = CurrentAction())
        action->Message(text);
    else
        ShowError(text);
}

std::string UnreachableMessage(UserAction action, std::string_view itemId,
                               const TransportFailure& failure)
{
    const std::shared_ptr<ActionReport> current = CurrentAction();
    return ActionFailureMessage(current ? current->Action() : action, itemId, failure);
}

void ReportUnreachable(UserAction action, std::string_view itemId, const TransportFailure& failure)
{
    ReportError(UnreachableMessage(action, itemId, failure));
}

} // namespace tzm
