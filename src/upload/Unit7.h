#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Endpoints.h"
#include "platform/HttpClient.h"
#include "platform/ThreadComponent.h"
#include "upload/BackupUpload.h"

namespace tzm
{

class ActionReport;
class AppState;
class StatusPanel;

// How the upload worker paces itself; tests shorten it.
struct UploadTimings {
    // The idle worker wakes at once for a chosen file; between files it looks at its active
    // state every pollStep * pollSteps.
    std::chrono::milliseconds pollStep{1000};
    int pollSteps = 5;
    // The pauses before each repeated POST after a transient failure; after the last one the
    // upload gives up.
    std::vector<std::chrono::milliseconds> retryPauses = DefaultUploadRetryPauses();
};

// The backup upload tool: picks a CSV file and posts it to the service on its own worker, with
// progress and cancel.
class TForm7 : public QDialog
{
    Q_OBJECT
public:
    TForm7(AppState& state, const Endpoints& endpoints, QWidget* parent = nullptr,
           UploadTimings timings = {});
    ~TForm7() override;

    void FormCreate();
    void FormShow();
    void Button1Click();
    void Button3Click();
    // The upload itself; runs on the worker.
    void Button2Click();
    void IdThreadComponent1Run(ThreadComponent& worker);

    // Tests replace the open dialog: the chooser returns the chosen path, or an empty text when
    // the user cancelled.
    using FileChooser = std::function<QString()>;
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    QString StatusText(int panel) const;
    // The state panel (the second); every text also goes to the activity log. GUI thread.
    void SetStatus(const QString& text);
    // Pending (a file chosen, the worker not yet at it) or running: "Cancel" is offered.
    bool UploadInProgress() const;

    // Set by "Upload" when a file was chosen (which wakes the worker), cleared by the worker when
    // it starts the upload.
    std::atomic<bool> UploadRequested{false};
    // Set by "Cancel"; looked at after every piece read and between the POSTs.
    std::atomic<bool> UploadCancelRequested{false};

    QPushButton* Button1;
    QPushButton* Button3;
    QPushButton* Button2;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QStatusBar* StatusBar1;
    QFileDialog* OpenDialog1;
    ThreadComponent IdThreadComponent1{"upload"};

signals:
    // Every upload ends with this, on the GUI thread; the main window then asks for a refresh
    // within `upload`.
    void uploadFinished(const std::shared_ptr<tzm::ActionReport>& upload);

protected:
    void showEvent(QShowEvent* event) override;
    // Esc and the title bar's close: during an upload they cancel it, and the tool stays open
    // to show how it ends.
    void reject() override;

private:
    void PostStatus(const std::string& latin1Text);
    void PostError(const std::string& latin1Text);
    // An empty bar with the label's word on what became of the file.
    void ShowNotUploaded(const QString& label);
    // The upload's one box, or a status text once its box is shown.
    void Tell(ActionReport& upload, const std::string& latin1Text);
    // Back to idle, then uploadFinished: the end of every upload. The refresh that it asks for
    // belongs to the upload.
    void Finish(bool clearProgress, std::shared_ptr<ActionReport> upload);
    // Ends the transfer under way at once (a cancel); the worker makes a new client for the
    // next upload.
    void CancelTransfer();
    // Waits up to the pause; false as soon as a cancel or the shutdown arrives.
    bool Pause(std::chrono::milliseconds pause);
    bool Stopping() const;

    AppState& m_state; // outlives the windows
    Endpoints m_endpoints;
    UploadTimings m_timings;
    FileChooser m_chooser;
    StatusPanel* m_statusPanels[2] = {nullptr, nullptr};
    // Replaced only by the worker and cancelled by the GUI thread, both under m_clientMutex.
    std::unique_ptr<HttpClient> IdHTTP1;
    std::mutex m_clientMutex;

    std::mutex m_mutex; // the chosen file
    QString m_chosenFile;
    std::atomic<bool> m_closing{false};
};

} // namespace tzm
