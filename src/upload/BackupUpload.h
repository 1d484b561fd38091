#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Endpoints.h"
#include "platform/HttpClient.h"
#include "service/RequestFrame.h"
#include "upload/UploadFile.h"

namespace tzm
{

inline constexpr std::string_view kUploadingText = "Uploading snipes to Tovak...";
inline constexpr std::string_view kUploadDoneText = "Uploading snipes... done";
inline constexpr std::string_view kUploadRefusedFormat =
    "Could not upload snipes, API returned: %s";
// The tool's state between the choice of the file and the worker taking it up.
inline constexpr std::string_view kUploadWaitingText = "Waiting to start the upload...";
// After a cancel, whenever it came.
inline constexpr std::string_view kUploadCanceledText = "Upload canceled.";

// "Upload refused, trying again in 4 s (attempt 4 of 5)": the pause rounded up to seconds.
std::string UploadRetryText(std::chrono::milliseconds pause, int nextAttempt, int attempts);

// The pauses before each repeated POST of an answer without "STATUS OK"; after the last one the
// upload gives up.
std::vector<std::chrono::milliseconds> DefaultUploadRetryPauses();

// The upload tool's own client: its User-Agent, Accept and Referer, the endpoints' CA.
HttpClientOptions UploadClientOptions(const Endpoints& endpoints);

struct BackupText {
    enum class State { Read, Unreadable, TooLarge } state = State::Read;
    std::string text; // as text mode reads it
};

// The chosen file as text mode reads it, refused when it cannot be opened or its text does not
// stay below the upload buffer's size.
BackupText ReadBackupFile(const QString& path);

// The message for a file that was not read; fileName is Latin-1.
std::string BackupFileMessage(BackupText::State state, std::string_view fileName);

// A multipart boundary that occurs nowhere in what it separates.
std::string MakeUploadBoundary(std::string_view fileText, const Credentials& credentials);

enum class UploadOutcome {
    Accepted,  // an answer carried "STATUS OK"
    Cancelled, // the user cancelled between POSTs
    Refused,   // still no "STATUS OK" after the last retry
    Failed,    // the connection or a transfer failed
    Stopped,   // shutdown
};

struct UploadResult {
    UploadOutcome outcome = UploadOutcome::Failed;
    std::string answer; // the last answer (Latin-1)
    HttpResult failure; // with Failed
};

// Hooks of the caller; each may be empty (never cancelled, never stopping, a plain sleep).
struct UploadControl {
    std::function<bool()> cancelled;
    std::function<bool()> stopping;
    // Waits up to the pause; false as soon as a cancel or the shutdown arrives.
    std::function<bool(std::chrono::milliseconds)> pause;
    // Told before each pause: the attempt that follows it, of how many in all.
    std::function<void(std::chrono::milliseconds pause, int nextAttempt, int attempts)> retrying;
};

// Posts the body to the upload script until an answer carries "STATUS OK", with growing pauses
// between the repeats (retryPauses), a cancel looked at after every answer. A transfer that
// fails while the caller has cancelled (it may cancel the client to end the transfer at once)
// counts as cancelled.
UploadResult UploadBackup(HttpClient& client, const Endpoints& endpoints, const MultipartBody& body,
                          const std::vector<std::chrono::milliseconds>& retryPauses,
                          const UploadControl& control = {});

// "Could not upload snipes: the connection to Tovak failed (what failed). ..."
std::string UploadFailureMessage(const HttpResult& failure);

} // namespace tzm
