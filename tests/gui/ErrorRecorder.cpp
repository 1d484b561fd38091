/*
 * Installs an error callback and a question callback that write into this object, and takes both
 * out again on destruction. One mutex guards everything they share with the accessors, which
 * return copies.
 */
#include "ErrorRecorder.h"

#include "platform/MessageBox.h"

namespace tzm::test
{

ErrorRecorder::ErrorRecorder()
{
    SetErrorRecorder([this](const std::string& text) {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_texts.push_back(text);
            // Copied under the lock and called after its release, so the hook can itself call
            // Texts() or Hook() without deadlocking on m_mutex.
            hook = m_hook;
        }
        if (hook)
            hook(text);
    });
    SetQuestionAnswerer([this](const Question& question) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_questions.push_back(question);
        return m_chooseAction;
    });
}

ErrorRecorder::~ErrorRecorder()
{
    // Both callbacks capture this, so they must go before the members do.
    SetQuestionAnswerer({});
    SetErrorRecorder({});
}

std::vector<Question> ErrorRecorder::Questions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_questions;
}

void ErrorRecorder::Answer(bool chooseAction)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chooseAction = chooseAction;
}

std::vector<std::string> ErrorRecorder::Texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

void ErrorRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.clear();
}

void ErrorRecorder::Hook(std::function<void(const std::string&)> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

} // namespace tzm::test
