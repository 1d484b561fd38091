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

// "Upload failed, trying again in 4 s (attempt 4 of 5)": the pause rounded up to seconds.
std::string UploadRetryText(std::chrono::milliseconds pause, int nextAttempt, int attempts);

// The pauses before each repeated POST after a failure worth repeating; after the last one the
// upload gives up.
std::vector<std::chrono::milliseconds> DefaultUploadRetryPauses();

// Worth repeating: the connection could not be made or broke off, or the server failed (HTTP
// 5xx). Every answer that arrived whole, and every other failure (a silent server included), is
// final.
bool UploadFailureIsTransient(const HttpResult& failure);

// "3 imported, 1 skipped" out of an accepted answer that carries the counts; empty otherwise.
std::string UploadCountsText(std::string_view answer);

// The status after an accepted upload: the counts when the answer carries them, "done" otherwise.
std::string UploadAcceptedText(std::string_view answer);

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
    Refused,   // an answer without "STATUS OK" (with the service's "ERROR" and its reason)
    Failed,    // the connection or a transfer failed, for good or after the last retry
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

// Posts the body to the upload script. An answer that arrives is final: accepted with
// "STATUS OK", refused otherwise (a repeat would only be refused again, or import twice). Only a
// transient failure (UploadFailureIsTransient) is repeated, after growing pauses (retryPauses),
// a cancel looked at before each repeat. A transfer that fails while the caller has cancelled
// (it may cancel the client to end the transfer at once) counts as cancelled.
UploadResult UploadBackup(HttpClient& client, const Endpoints& endpoints, const MultipartBody& body,
                          const std::vector<std::chrono::milliseconds>& retryPauses,
                          const UploadControl& control = {});

// "Could not upload snipes: the connection to Tovak failed (what failed). ..."
std::string UploadFailureMessage(const HttpResult& failure);

} // namespace tzm
