#include "upload/Unit7.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>

#include <algorithm>

#include "desktop/StatusPanel.h"
#include "desktop/WindowFit.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/StopSignal.h"
#include "service/ActionReport.h"
#include "service/ActionRunner.h"
#include "service/AppState.h"
#include "service/RequestFrame.h"
#include "service/ServiceSession.h"
#include "text/ActivityLog.h"
#include "text/Latin1.h"
#include "upload/UploadFile.h"

namespace tzm
{
namespace
{

using namespace std::chrono_literals;

constexpr int kClientWidth = 369;
constexpr int kClientHeight = 130;
constexpr int kStatusBarHeight = 19;
constexpr int kFirstPanelWidth = 100;

constexpr std::string_view kCancelingText = "Canceling upload, please wait...";

const QString kCloseCaption = QStringLiteral("Close");
const QString kCancelCaption = QStringLiteral("Cancel");

} // namespace

TForm7::TForm7(AppState& state, const Endpoints& endpoints, QWidget* parent, UploadTimings timings)
    : QDialog(parent), m_state(state), m_endpoints(endpoints), m_timings(std::move(timings))
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Tovak Zeradad Manager - Upload Tool"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    MakeFixedSizeDialog(this);
    setFixedSize(kClientWidth, kClientHeight);

    Button1 = new QPushButton(QStringLiteral("Upload"), this);
    Button1->setGeometry(16, 16, 75, 25);
    Button3 = new QPushButton(kCloseCaption, this);
    Button3->setGeometry(104, 16, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Upload File"), this);
    Button2->setFocusPolicy(Qt::NoFocus);
    Button2->hide();
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(16, 56, kClientWidth - 32, 17);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Label1 = new QLabel(this);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(16, 80, kClientWidth - 32, 13);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
    for (int p = 0; p < 2; ++p) {
        m_statusPanels[p] = new StatusPanel(StatusBar1);
        m_statusPanels[p]->setObjectName(QStringLiteral("StatusPanel%1").arg(p));
        StatusBar1->addWidget(m_statusPanels[p], p);
    }
    m_statusPanels[0]->setFixedWidth(kFirstPanelWidth);

    OpenDialog1 = new QFileDialog(this, QStringLiteral("Open Tovak Backup CSV File"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilter(QStringLiteral("*.csv"));
    OpenDialog1->setDefaultSuffix(QStringLiteral("csv"));
    OpenDialog1->selectFile(QStringLiteral("*.csv"));

    // The file name's completion list is a window of its own: it goes with its dialog, or it
    // would stay on screen and take the next click.
    connect(OpenDialog1, &QDialog::finished, this, [this] {
        for (QCompleter* completer : OpenDialog1->findChildren<QCompleter*>()) {
            if (completer->popup() != nullptr)
                completer->popup()->hide();
        }
    });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    IdHTTP1 = std::make_unique<HttpClient>(UploadClientOptions(m_endpoints));

    FormCreate();
}

TForm7::~TForm7()
{
    m_closing = true;
    IdThreadComponent1.Deactivate(); // wakes the worker's sleep and the upload's pause
    CancelTransfer();
    JoinOrExit({&IdThreadComponent1});
}

void TForm7::FormCreate()
{
    IdThreadComponent1.SetOnRun([this](ThreadComponent& worker) { IdThreadComponent1Run(worker); });
    IdThreadComponent1.Start();
}

void TForm7::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TForm7::FormShow()
{
    // Shown again during an upload, the tool shows how far it is, not an idle face.
    if (UploadInProgress())
        return;
    ProgressBar1->setValue(0);
    Label1->clear();
    Button1->setEnabled(true);
    Button3->setText(kCloseCaption);
    Button3->setEnabled(true);
    SetStatus(QString());
}

QString TForm7::StatusText(int panel) const
{
    return panel >= 0 && panel < 2 ? m_statusPanels[panel]->text() : QString();
}

void TForm7::SetStatus(const QString& text)
{
    m_statusPanels[1]->setText(text);
    SessionLog().Add(ActivityKind::Status, "Upload tool", ToLatin1(text));
}

bool TForm7::UploadInProgress() const
{
    return Button3->text() == kCancelCaption;
}

void TForm7::reject()
{
    if (!UploadInProgress()) {
        QDialog::reject();
        return;
    }
    if (Button3->isEnabled())
        Button3Click();
}

void TForm7::CancelTransfer()
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    IdHTTP1->Cancel();
}

void TForm7::Button1Click()
{
    // The upload carries the login: without one there is nothing to send it as, and no file to
    // choose yet.
    if (!m_state.hasCredentials()) {
        SetStatus(QString::fromLatin1(kLogInFirstText));
        return;
    }
    QString path;
    if (m_chooser) {
        path = m_chooser();
    } else if (OpenDialog1->exec() == QDialog::Accepted &&
               !OpenDialog1->selectedFiles().isEmpty()) {
        path = OpenDialog1->selectedFiles().constFirst();
    }
    if (path.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chosenFile = path;
    }
    UploadCancelRequested = false;
    UploadRequested = true;
    Button1->setEnabled(false);
    Button3->setText(kCancelCaption);
    Button3->setEnabled(true);
    SetStatus(FromLatin1(kUploadWaitingText));
    ShutdownSignal().Notify(); // the worker starts it now
}

void TForm7::Button3Click()
{
    if (Button3->text() == kCloseCaption) {
        close();
        return;
    }
    UploadCancelRequested = true;
    ShutdownSignal().Notify(); // the pause looks at the cancel at once
    // A POST under way ends now rather than at its time-out.
    CancelTransfer();
    SetStatus(FromLatin1(kCancelingText));
    Button3->setEnabled(false);
}

void TForm7::IdThreadComponent1Run(ThreadComponent& worker)
{
    const auto idle = m_timings.pollStep * std::max(m_timings.pollSteps, 1);
    for (;;) {
        worker.SleepUntil(idle, [this] { return UploadRequested.load(); });
        if (!worker.Active())
            return;
        if (UploadRequested.exchange(false))
            Button2Click();
    }
}

void TForm7::Button2Click()
{
    QString path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        path = m_chosenFile;
    }
    {
        // A cancelled client fails every call: an earlier cancel leaves a new one.
        std::lock_guard<std::mutex> lock(m_clientMutex);
        if (IdHTTP1->Cancelled() && !m_closing.load())
            IdHTTP1 = std::make_unique<HttpClient>(UploadClientOptions(m_endpoints));
    }
    // Its later messages (the refresh it asks for) go to the main window's status bar.
    const auto upload = std::make_shared<ActionReport>(UserAction::Upload, nullptr);
    PostStatus(std::string(kConnectingText));

    const BackupText file = ReadBackupFile(path);
    if (file.state != BackupText::State::Read) {
        PostStatus(file.state == BackupText::State::Unreadable
                       ? "Upload failed: the file could not be opened"
                       : "Upload failed: the file is too large");
        Tell(*upload, BackupFileMessage(file.state, ToLatin1(QDir::toNativeSeparators(path))));
        Finish(true, upload);
        return;
    }

    const std::vector<std::string_view> pieces = SplitPieces(file.text);
    const std::size_t n = pieces.size();
    PostToGui(this, [this, n] {
        // A maximum of 0 would turn the bar into a busy indicator.
        ProgressBar1->setRange(0, static_cast<int>(std::max<std::size_t>(n, 1)));
        ProgressBar1->setValue(0);
    });
    // The text is already in memory; each piece still counts and gives the user a chance to cancel.
    for (std::size_t k = 1; k <= n; ++k) {
        PostToGui(this, [this, k, n] {
            ProgressBar1->setValue(static_cast<int>(k));
            Label1->setText(QString::number(k) + QStringLiteral(" of ") + QString::number(n));
        });
        if (UploadCancelRequested) {
            PostStatus(std::string(kUploadCanceledText));
            Finish(true, upload);
            return;
        }
    }
    // An empty file has no piece after which to look.
    if (UploadCancelRequested) {
        PostStatus(std::string(kUploadCanceledText));
        Finish(true, upload);
        return;
    }

    const Credentials credentials = m_state.credentials();
    const MultipartBody body =
        BuildUploadBody(file.text, credentials, MakeUploadBoundary(file.text, credentials));
    PostStatus(std::string(kUploadingText));
    UploadControl control;
    control.cancelled = [this] { return UploadCancelRequested.load(); };
    control.stopping = [this] { return Stopping(); };
    control.pause = [this](std::chrono::milliseconds pause) {
        if (!Pause(pause))
            return false;
        PostStatus(std::string(kUploadingText));
        return true;
    };
    control.retrying = [this](std::chrono::milliseconds pause, int nextAttempt, int attempts) {
        PostStatus(UploadRetryText(pause, nextAttempt, attempts));
    };
    const UploadResult sent =
        UploadBackup(*IdHTTP1, m_endpoints, body, m_timings.retryPauses, control);
    // A file that did not arrive leaves no full bar behind: the bar and its label say so.
    switch (sent.outcome) {
    case UploadOutcome::Accepted:
        PostStatus(UploadAcceptedText(sent.answer));
        break;
    case UploadOutcome::Cancelled:
        PostStatus(std::string(kUploadCanceledText));
        ShowNotUploaded(QString());
        break;
    case UploadOutcome::Refused:
        PostStatus("Uploading snipes... refused");
        ShowNotUploaded(QStringLiteral("Refused by Tovak: nothing uploaded"));
        Tell(*upload, FormatAnswerMessage(kUploadRefusedFormat, sent.answer));
        break;
    case UploadOutcome::Failed:
        PostStatus(TransportFailureText(kUploadingText, sent.failure));
        ShowNotUploaded(QStringLiteral("Not uploaded"));
        Tell(*upload, UploadFailureMessage(sent.failure));
        break;
    case UploadOutcome::Stopped:
        break;
    }
    IdHTTP1->Disconnect();
    Finish(false, upload);
}

bool TForm7::Stopping() const
{
    // Not the client's cancel: a user's cancel uses it too.
    return m_closing.load() || GuiShuttingDown();
}

bool TForm7::Pause(std::chrono::milliseconds pause)
{
    // The program's stop signal ends it at once, as the tool's own cancel and close do.
    return ShutdownSignal().WaitFor(
        pause, [this] { return UploadCancelRequested.load() || m_closing.load(); });
}

void TForm7::PostStatus(const std::string& latin1Text)
{
    const QString text = FromLatin1(latin1Text);
    PostToGui(this, [this, text] { SetStatus(text); });
}

void TForm7::ShowNotUploaded(const QString& label)
{
    PostToGui(this, [this, label] {
        ProgressBar1->setValue(0);
        Label1->setText(label);
    });
}

void TForm7::PostError(const std::string& latin1Text)
{
    // Queued rather than waited for, so that the worker never waits for the GUI thread.
    PostToGui(this, [latin1Text] { ShowError(latin1Text); });
}

void TForm7::Tell(ActionReport& upload, const std::string& latin1Text)
{
    if (upload.TakeBox())
        PostError(latin1Text);
    else
        PostStatus(latin1Text);
}

void TForm7::Finish(bool clearProgress, std::shared_ptr<ActionReport> upload)
{
    PostToGui(this, [this, clearProgress, upload] {
        if (clearProgress) {
            ProgressBar1->setValue(0);
            Label1->clear();
        }
        Button1->setEnabled(true);
        Button3->setText(kCloseCaption);
        Button3->setEnabled(true);
        // The refresh that follows is part of the upload: its messages count against the
        // upload's one box.
        emit uploadFinished(upload);
    });
}

} // namespace tzm
