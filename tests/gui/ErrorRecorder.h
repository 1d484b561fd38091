#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace tzm::test
{

// Collects the texts of the error box instead of showing it, for the object's life; Hook runs
// on the GUI thread when a box would come up, so a test can look at the window at that moment.
// Confirmations are answered as Answer() says (the action, unless told otherwise) and kept.
class ErrorRecorder
{
public:
    ErrorRecorder();
    ~ErrorRecorder();
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    std::vector<std::string> Texts() const;
    void Clear();
    void Hook(std::function<void(const std::string&)> hook);

    std::vector<Question> Questions() const;
    void Answer(bool chooseAction);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::vector<Question> m_questions;
    bool m_chooseAction = true;
    std::function<void(const std::string&)> m_hook;
};

} // namespace tzm::test
