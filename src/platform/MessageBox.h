#pragma once

#include <functional>
#include <string>

namespace tzm
{

// The program's one error box: modal, titled "Error", one OK button, no icon, no parent.
// Text is 8-bit (Latin-1), shown as plain text with control bytes as escapes and passwords
// masked; it goes to the activity log as well. From a worker it is shown on the GUI thread and
// the call returns once the user has closed it.
void ShowError(const std::string& text);

// Tests replace the box with a recorder (called on the GUI thread); an empty function restores it.
using ErrorRecorder = std::function<void(const std::string& text)>;
void SetErrorRecorder(ErrorRecorder recorder);

// A confirmation before an action that cannot be undone. Texts are 8-bit (Latin-1) and shown
// as plain text.
struct Question {
    std::string title;
    std::string text;
    std::string actionButton; // names the action, e.g. "Delete"; the other button is "Cancel"
};
// Asks on the GUI thread with a modal box whose default (and Escape) button is "Cancel"; true
// only when the user chose the action.
bool AskQuestion(const Question& question);

// Tests answer instead of the user (called on the GUI thread); an empty function restores the box.
using QuestionAnswerer = std::function<bool(const Question& question)>;
void SetQuestionAnswerer(QuestionAnswerer answerer);

} // namespace tzm
