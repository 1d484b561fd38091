#include "platform/Shell.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <mutex>

#include "text/ActivityLog.h"
#include "text/Latin1.h"
#include "text/ShownText.h"

namespace tzm
{
namespace
{

std::mutex g_recorderMutex;
ShellRecorder g_recorder;
ShellOpener g_opener;

// Only web and mail addresses reach the opener; a served or typed text cannot name a file or
// another scheme to run.
bool OpenWithDesktop(const std::string& address)
{
    const QUrl url(FromLatin1(address), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                           scheme != QLatin1String("mailto")))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace

void OpenUrl(const std::string& address)
{
    ShellRecorder recorder;
    ShellOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_recorderMutex);
        recorder = g_recorder;
        opener = g_opener;
    }
    if (recorder) {
        recorder(address);
        return;
    }
    const bool opened = opener ? opener(address) : OpenWithDesktop(address);
    if (!opened)
        ShowLinkBox(address);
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

void SetShellOpener(ShellOpener opener)
{
    std::lock_guard<std::mutex> lock(g_recorderMutex);
    g_opener = std::move(opener);
}

void SetShellRecorder(ShellRecorder recorder)
{
    std::lock_guard<std::mutex> lock(g_recorderMutex);
    g_recorder = std::move(recorder);
}

} // namespace tzm
