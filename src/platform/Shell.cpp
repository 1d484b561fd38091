#include "platform/Shell.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/GuiThread.h"
#include "text/ActivityLog.h"
#include "text/Latin1.h"
#include "text/ShownText.h"

extern char** environ;

namespace tzm
{
namespace
{

std::mutex g_recorderMutex;
ShellRecorder g_recorder;

// Only web and mail addresses reach the opener; a served or typed text cannot name a file or
// another scheme to run. Empty when refused; otherwise the address in its encoded form, so that
// the opener gets one argument without spaces.
std::string CheckedAddress(const std::string& address)
{
    const QUrl url(FromLatin1(address), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                           scheme != QLatin1String("mailto")))
        return {};
    return url.toEncoded().toStdString();
}

pid_t SpawnOpener(const std::string& encodedAddress)
{
    std::string program = "xdg-open";
    std::string argument = encodedAddress;
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener never reads from us.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawn rather than QProcess: its fork aborts under the thread sanitizer.
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

} // namespace

bool RunDesktopOpener(const std::string& encodedAddress, std::chrono::milliseconds grace)
{
    const pid_t pid = SpawnOpener(encodedAddress);
    if (pid < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still at it (a browser started in the foreground): opened. Reaped whenever it ends.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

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
    const std::string checked = CheckedAddress(address);
    if (checked.empty()) {
        ShowLinkBox(address);
        return;
    }
    // The opener may take seconds to answer; the window keeps painting meanwhile.
    std::thread([address, checked] {
        if (!RunDesktopOpener(checked, kOpenerGrace))
            PostToGui(QCoreApplication::instance(), [address] { ShowLinkBox(address); });
    }).detach();
}

void ShowLinkBox(const std::string& address)
{
    const std::string text = std::string(kLinkNotOpenedText) + "\n" + address;
    SessionLog().Add(ActivityKind::Message, "Link box", text);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"), ShownText(text, LineBreaks::Keep),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("LinkBox"));
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setOpenExternalLinks(false);
    QPushButton* copy = box.addButton(QStringLiteral("Copy link"), QMessageBox::ActionRole);
    box.setDefaultButton(copy);
    box.exec();
    if (box.clickedButton() == copy)
        QApplication::clipboard()->setText(FromLatin1(address));
}

void SetShellRecorder(ShellRecorder recorder)
{
    std::lock_guard<std::mutex> lock(g_recorderMutex);
    g_recorder = std::move(recorder);
}

} // namespace tzm
