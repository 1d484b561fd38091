#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>

#include "platform/GuiThread.h"
#include "platform/Latin1.h"

namespace tzm {
namespace {

std::mutex g_recorderMutex;
ErrorRecorder g_recorder;

void ShowOnGuiThread(const std::string& text)
{
    ErrorRecorder recorder;
    {
        std::lock_guard<std::mutex> lock(g_recorderMutex);
        recorder = g_recorder;
    }
    if (recorder) {
        recorder(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"), FromLatin1(text), QMessageBox::Ok);
    box.exec();
}

} // namespace

void ShowError(const std::string& text)
{
    RunOnGui(QCoreApplication::instance(), [&text] { ShowOnGuiThread(text); });
}

void SetErrorRecorder(ErrorRecorder recorder)
{
    std::lock_guard<std::mutex> lock(g_recorderMutex);
    g_recorder = std::move(recorder);
}

namespace {

QuestionAnswerer g_answerer; // under g_recorderMutex

bool AskOnGuiThread(const Question& question)
{
    QuestionAnswerer answerer;
    {
        std::lock_guard<std::mutex> lock(g_recorderMutex);
        answerer = g_answerer;
    }
    if (answerer)
        return answerer(question);
    QMessageBox box(QMessageBox::Question, FromLatin1(question.title), FromLatin1(question.text));
    box.setTextFormat(Qt::PlainText);
    QPushButton* action = box.addButton(FromLatin1(question.actionButton), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == action;
}

} // namespace

bool AskQuestion(const Question& question)
{
    bool answer = false;
    RunOnGui(QCoreApplication::instance(), [&] { answer = AskOnGuiThread(question); });
    return answer;
}

void SetQuestionAnswerer(QuestionAnswerer answerer)
{
    std::lock_guard<std::mutex> lock(g_recorderMutex);
    g_answerer = std::move(answerer);
}

} // namespace tzm
