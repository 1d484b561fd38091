/*
 * Takes a backup file from disk to the service and puts the result into words. The file's text is
 * read and checked for size, a boundary is chosen that does not collide with it, and the multipart
 * body built from both is posted, with repeats after transient failures. The answer or the last
 * failure then goes to the text functions for a status line or a message. Nothing is kept between
 * calls; UploadBackup blocks its thread until the outcome is settled and calls the caller's hooks
 * on that same thread.
 */
#include "upload/BackupUpload.h"

#include "service/ActionFailure.h"
#include "service/ServiceSession.h"

#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <thread>

namespace tzm
{

std::vector<std::chrono::milliseconds> DefaultUploadRetryPauses()
{
    // The length of this list also sets the number of attempts: four pauses allow five POSTs, with
    // 15 seconds of waiting in all.
    return {std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4),
            std::chrono::seconds(8)};
}

HttpClientOptions UploadClientOptions(const Endpoints& endpoints)
{
    HttpClientOptions options;
    options.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    options.accept = "text/html, */*";
    options.referer = endpoints.uploadReferer;
    options.caFile = endpoints.caFile;
    return options;
}

BackupText ReadBackupFile(const QString& path)
{
    BackupText result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.state = BackupText::State::Unreadable;
        return result;
    }
    // Text mode at most halves the bytes (CR LF to LF), so a longer file cannot fit the buffer
    // and is not read any further.
    constexpr qint64 kMostBytes = 2 * static_cast<qint64>(kUploadBufferSize);
    // One byte more than the limit is asked for, so that a file of exactly the limit can be told
    // from a longer one.
    const QByteArray bytes = file.read(kMostBytes + 1);
    // An empty array can come from an empty file or from a failed read; only the error state tells
    // them apart.
    if (file.error() != QFileDevice::NoError) {
        result.state = BackupText::State::Unreadable;
        return result;
    }
    if (bytes.size() > kMostBytes) {
        result.state = BackupText::State::TooLarge;
        return result;
    }
    result.text =
        TextModeText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // The exact size is refused too, since the text must stay below it. This second check is
    // needed because the first one counts raw bytes, before the line ends are converted.
    if (result.text.size() >= kUploadBufferSize) {
        result.state = BackupText::State::TooLarge;
        result.text.clear();
    }
    return result;
}

std::string BackupFileMessage(BackupText::State state, std::string_view fileName)
{
    const std::string name(fileName);
    switch (state) {
    case BackupText::State::Unreadable:
        return "Could not open the backup file " + name;
    case BackupText::State::TooLarge:
        return "The backup file " + name + " is too large to upload: its text must stay below " +
               std::to_string(kUploadBufferSize) + " bytes.";
    // A file that was read has no message: the result is empty.
    case BackupText::State::Read:
        break;
    }
    return {};
}

std::string MakeUploadBoundary(std::string_view fileText, const Credentials& credentials)
{
    for (;;) {
        // Two 64-bit numbers, each padded to 16 hex digits, and the terminating NUL take 33
        // characters.
        char random[33];
        std::snprintf(random, sizeof random, "%016llx%016llx",
                      static_cast<unsigned long long>(QRandomGenerator::global()->generate64()),
                      static_cast<unsigned long long>(QRandomGenerator::global()->generate64()));
        std::string boundary = "--------TovakUpload";
        boundary += random;
        // A boundary found inside the content would end a part early, so a colliding one is
        // dropped and a new one drawn.
        if (fileText.find(boundary) == std::string_view::npos &&
            credentials.encodedUserName.find(boundary) == std::string::npos &&
            credentials.encodedPassword.find(boundary) == std::string::npos)
            return boundary;
    }
}

bool UploadFailureIsTransient(const HttpResult& failure)
{
    switch (failure.error) {
    case HttpErrorKind::Connect:
    case HttpErrorKind::Transfer:
        return true;
    case HttpErrorKind::HttpStatus:
        // A 503 is repeated, a 404 is final.
        return failure.status >= 500 && failure.status <= 599;
    // A server that took the body and then fell silent may still be at it: a repeat would wait
    // as long again.
    case HttpErrorKind::Timeout:
    case HttpErrorKind::None:
    case HttpErrorKind::Tls:
    case HttpErrorKind::Redirect:
    case HttpErrorKind::Cancelled:
    case HttpErrorKind::TooLarge:
        break;
    }
    return false;
}

std::string UploadCountsText(std::string_view answer)
{
    // "N imported, K skipped" anywhere after the marker.
    const std::size_t marker = answer.find(kUploadMarker);
    if (marker == std::string_view::npos)
        return {};
    // Reads at most nine digits and moves the position past them. A longer number leaves a digit
    // where the next word is expected, so it does not match at all.
    const auto number = [&answer](std::size_t& at, std::string& out) {
        const std::size_t begin = at;
        while (at < answer.size() && answer[at] >= '0' && answer[at] <= '9' && at - begin < 9)
            ++at;
        out.assign(answer.substr(begin, at - begin));
        return !out.empty();
    };
    // The position moves only past text that matched, so it never exceeds the answer's size and
    // substr cannot throw; near the end it yields a shorter piece that does not match.
    const auto word = [&answer](std::size_t& at, std::string_view text) {
        if (answer.substr(at, text.size()) != text)
            return false;
        at += text.size();
        return true;
    };
    for (std::size_t at = marker + kUploadMarker.size(); at < answer.size(); ++at) {
        // A match may start only at the first digit of a number. Otherwise "1234567890 imported, 2
        // skipped", refused for its ten digits, would be accepted from its second digit as
        // 234567890.
        if (answer[at] < '0' || answer[at] > '9' ||
            (at > 0 && answer[at - 1] >= '0' && answer[at - 1] <= '9'))
            continue;
        std::size_t pos = at;
        std::string imported, skipped;
        if (number(pos, imported) && word(pos, " imported, ") && number(pos, skipped) &&
            word(pos, " skipped")) {
            imported += " imported, ";
            imported += skipped;
            imported += " skipped";
            return imported;
        }
    }
    return {};
}

std::string UploadAcceptedText(std::string_view answer)
{
    const std::string counts = UploadCountsText(answer);
    return counts.empty() ? std::string(kUploadDoneText) : "Uploading snipes... " + counts;
}

UploadResult UploadBackup(HttpClient& client, const Endpoints& endpoints, const MultipartBody& body,
                          const std::vector<std::chrono::milliseconds>& retryPauses,
                          const UploadControl& control)
{
    const auto cancelled = [&control] { return control.cancelled && control.cancelled(); };
    const auto stopping = [&control] { return control.stopping && control.stopping(); };
    // The result tells whether the wait ran its full length; false ends the upload.
    const auto pause = [&control](std::chrono::milliseconds duration) {
        if (control.pause)
            return control.pause(duration);
        std::this_thread::sleep_for(duration);
        return true;
    };

    const std::string url = UploadUrl(endpoints.serviceHost, endpoints.servicePort);
    UploadResult out;
    for (std::size_t attempt = 0;; ++attempt) {
        HttpResult result = client.PostMultipart(url, body.contentType, body.body);
        // This comes before the look at the hooks: a cancel that arrives after the answer does not
        // hide what the service did with the file.
        if (result.ok()) {
            out.answer = std::move(result.body);
            out.outcome = HasMarker(out.answer, kUploadMarker) ? UploadOutcome::Accepted
                                                               : UploadOutcome::Refused;
            return out;
        }
        // Looked at before the failure is judged, so that a transfer ended by a cancel is neither
        // repeated nor reported as failed. When both hooks say yes, the shutdown wins.
        if (stopping() || cancelled()) {
            out.outcome = stopping() ? UploadOutcome::Stopped : UploadOutcome::Cancelled;
            return out;
        }
        // The bound also protects the index into retryPauses below. With four pauses, the failure
        // of attempt 4, the fifth POST, ends here; an empty list means a single POST.
        if (!UploadFailureIsTransient(result) || attempt >= retryPauses.size()) {
            out.outcome = UploadOutcome::Failed;
            out.failure = std::move(result);
            return out;
        }
        // The service is given growing pauses instead of a stream of repeats.
        if (control.retrying)
            control.retrying(retryPauses[attempt], static_cast<int>(attempt) + 2,
                             static_cast<int>(retryPauses.size()) + 1);
        // An interrupted pause does not say why it ended, so the stopping hook is asked again;
        // anything but a shutdown counts as a cancel.
        if (!pause(retryPauses[attempt])) {
            out.outcome = stopping() ? UploadOutcome::Stopped : UploadOutcome::Cancelled;
            return out;
        }
    }
}

std::string UploadFailureMessage(const HttpResult& failure)
{
    return ActionFailureMessage(UserAction::Upload, {}, TransportFailureOf(failure));
}

std::string UploadRetryText(std::chrono::milliseconds pause, int nextAttempt, int attempts)
{
    // Adding 999 before the division rounds up: 1500 ms shows as 2 s, while 1000 ms stays 1 s.
    const long long seconds = (pause.count() + 999) / 1000;
    return "Upload failed, trying again in " + std::to_string(seconds) + " s (attempt " +
           std::to_string(nextAttempt) + " of " + std::to_string(attempts) + ")";
}

} // namespace tzm
