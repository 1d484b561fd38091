#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

#include "platform/Latin1.h"

namespace tzm {
namespace {

std::mutex g_recorderMutex;
ShellRecorder g_recorder;

} // namespace

void OpenUrl(const std::string& address)
{
    ShellRecorder recorder;
    {
        std::lock_guard<std::mutex> lock(g_recorderMutex);
        recorder = g_recorder;
    }
    if (recorder) {
        recorder(address);
        return;
    }
    // Only web and mail addresses reach the opener; a served or typed text cannot name a file
    // or another scheme to run.
    const QUrl url(FromLatin1(address), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                           scheme != QLatin1String("mailto")))
        return;
    QDesktopServices::openUrl(url);
}

void SetShellRecorder(ShellRecorder recorder)
{
    std::lock_guard<std::mutex> lock(g_recorderMutex);
    g_recorder = std::move(recorder);
}

} // namespace tzm
