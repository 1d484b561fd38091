#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>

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

} // namespace tzm
