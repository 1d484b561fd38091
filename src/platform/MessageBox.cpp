#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <mutex>

#include "platform/GuiThread.h"
#include "text/ActivityLog.h"
#include "text/Latin1.h"
#include "text/ShownText.h"

namespace tzm
{
namespace
{

std::mutex g_recorderMutex;
ErrorRecorder g_recorder;

// A text from outside is shown as plain text (never markup: no link to click, no image to
// load), control bytes as escapes, and the box never grows past the screen: a text too long for
// it is cut shorter until the box fits (the whole text stays in the activity log).
class ErrorBox : public QMessageBox
{
public:
    explicit ErrorBox(const QString& text)
        : QMessageBox(QMessageBox::NoIcon, QStringLiteral("Error"), QString(), QMessageBox::Ok),
          m_text(text)
    {
        setObjectName(QStringLiteral("ErrorBox"));
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setOpenExternalLinks(false);
        setText(m_text);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        FitScreen();
    }

private:
    void FitScreen()
    {
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen == nullptr)
            return;
        const QRect room = screen->availableGeometry();
        FitWidth(room.width());
        // Each round keeps two thirds of the text, so a few rounds suffice.
        qsizetype keep = m_text.size();
        while (frameGeometry().height() > room.height() && keep > 64) {
            keep = keep * 2 / 3;
            setText(m_text.left(keep) + QStringLiteral("..."));
            FitWidth(room.width());
        }
    }

    // On a narrow screen the box may take the screen's width, and its frame then sticks out.
    void FitWidth(int roomWidth)
    {
        const int excess = frameGeometry().width() - roomWidth;
        if (excess <= 0)
            return;
        const int width = this->width() - excess;
        const int height = layout() != nullptr && layout()->hasHeightForWidth()
                               ? layout()->totalHeightForWidth(width)
                               : this->height();
        setFixedSize(width, height);
    }

    QString m_text;
};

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
    ErrorBox box(ShownText(text, LineBreaks::Keep));
    box.exec();
}

} // namespace

void ShowError(const std::string& text)
{
    // A password never shows, not even when an answer repeats the request.
    const std::string shown = SessionLog().Masked(text);
    SessionLog().Add(ActivityKind::Message, "Error box", shown);
    RunOnGui(QCoreApplication::instance(), [&shown] { ShowOnGuiThread(shown); });
}

void SetErrorRecorder(ErrorRecorder recorder)
{
    std::lock_guard<std::mutex> lock(g_recorderMutex);
    g_recorder = std::move(recorder);
}

namespace
{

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
