/*
 * Runs one parsed command and turns its outcome into an exit code. RunCommand builds a Runner over
 * the caller's objects, and Run picks the method for the command. Commands that need the user's
 * settings fetch them first, because those decide whether comments and the mirror service take
 * part. The methods share one lazily made service session and two output streams: results go to
 * one, messages and status texts to the other. Upload and the item price use HTTP clients of their
 * own. Watch hands its steps to RunWatch as callbacks, and one of them can stop the run from
 * another thread.
 */
#include "cli/Commands.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/CliText.h"
#include "cli/ExitCode.h"
#include "cli/HistoryCommand.h"
#include "cli/Watch.h"
#include "history/HistoryStore.h"
#include "platform/HttpClient.h"
#include "prices/ItemPageFetch.h"
#include "prices/PriceExtractor.h"
#include "prices/PricePages.h"
#include "service/FormEncoding.h"
#include "service/ServiceSession.h"
#include "service/SettingsFetch.h"
#include "snipes/AddInputCheck.h"
#include "snipes/CommentNote.h"
#include "snipes/ListingFetch.h"
#include "snipes/SnipeRequests.h"
#include "snipes/TimeLeft.h"
#include "text/ActivityLog.h"
#include "text/Latin1.h"
#include "upload/BackupUpload.h"

namespace tzm::cli
{
namespace
{

// Seconds since the epoch by this machine's clock. It is also passed as a function to
// FetchListing, so that the fetch can take the time at the moment it needs it.
std::int64_t LocalNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Holds what one run shares between its steps. Helpers that return std::optional<int> use an empty
// value for success and an exit code for failure. Callers therefore test whether a value is
// present, not whether it is nonzero.
class Runner
{
public:
    // Keeps references, so the invocation, endpoints and credentials must outlive the object. The
    // password is registered both as sent and decoded, since either form may turn up in a text:
    // for example "a%26b" and "a&b". This happens before any command runs, so that every later
    // message passes through a log that knows them.
    Runner(const Invocation& run, const Endpoints& endpoints, const Credentials& credentials,
           std::FILE* out, std::FILE* err)
        : m_run(run), m_endpoints(endpoints), m_credentials(credentials), m_out(out), m_err(err)
    {
        // Masked as the window masks: the same secrets, the same log's masking.
        SessionLog().SetSecrets(
            {credentials.encodedPassword, FormDecode(credentials.encodedPassword)});
    }

    // Chooses the command's method and passes on its exit code. Delete, purge and import are a
    // single request whose answer Judge turns into the code, each with its own refusal text.
    int Run()
    {
        switch (m_run.command) {
        case Command::List:
            return List();
        case Command::Settings:
            return Settings();
        case Command::Add:
            return Add();
        case Command::Delete:
            return Judge(SendDelete(Session(), Status(), m_credentials, m_run.itemId),
                         kDeleteRefusedFormat);
        case Command::Purge:
            return Judge(SendPurge(Session(), Status(), m_credentials), kPurgeRefusedFormat);
        case Command::ImportWatchlist:
            return Judge(SendImport(Session(), Status(), m_credentials, m_run.tovakList),
                         kImportRefusedFormat, kImportMessageBufferSize);
        case Command::Upload:
            return Upload();
        case Command::Price:
            return m_run.pageFile ? PriceOfPage() : PriceOfItem();
        case Command::TimeLeft:
            // Computed from the arguments and the local clock alone; no session is made and
            // nothing is sent.
            Print(FormatTimeLeft(m_run.endTime, ServiceNow(LocalNow(), m_run.skew)) + "\n");
            return kExitSuccess;
        case Command::Watch:
            return Watch();
        case Command::History:
            return RunHistory(m_run, m_out, m_err);
        // No command to run: the switch is left without a message and the usage code below is the
        // only sign.
        case Command::None:
            break;
        }
        return kExitUsage;
    }

private:
    // One service client for the run, as the window has one: its cookies carry over.
    ServiceSession& Session()
    {
        if (!m_session)
            m_session = std::make_unique<ServiceSession>(m_endpoints);
        return *m_session;
    }
    // The status texts the window would show: on standard error with --verbose, else nowhere.
    StatusSink Status()
    {
        // Without --verbose the sink still has to be callable, since the request functions take it
        // unconditionally, so an empty function is given.
        if (!m_run.verbose)
            return [](const std::string&) {};
        // The stream pointer is copied into the lambda, so the sink does not refer back to this
        // object.
        std::FILE* err = m_err;
        return [err](const std::string& latin1) {
            if (latin1.empty())
                return; // the window's panel is cleared: nothing to say
            // Line breaks are escaped here, unlike in Message, so that each status text stays on
            // one line of its own.
            const std::string line =
                ShownUtf8(SessionLog().Masked(latin1), LineBreaks::Escape) + "\n";
            std::fwrite(line.data(), 1, line.size(), err);
        };
    }

    // Latin-1 text to standard output as UTF-8.
    void Print(const std::string& latin1) { PrintUtf8(Latin1ToUtf8(latin1)); }
    void PrintUtf8(const std::string& utf8) { std::fwrite(utf8.data(), 1, utf8.size(), m_out); }
    // The window's message, as it would show it; what the service wrote cannot steer the
    // terminal. Nothing once watch was told to stop.
    void Message(const std::string& latin1)
    {
        if (m_stopping)
            return;
        // Masking comes before the conversion for display, while the text still has the form in
        // which the secrets were registered.
        const std::string text = ShownUtf8(SessionLog().Masked(latin1), LineBreaks::Keep) + "\n";
        std::fwrite(text.data(), 1, text.size(), m_err);
    }
    // Prints the message and hands the code back, so that a caller can report and leave in one
    // return statement. Once m_stopping is set the text is dropped by Message, but the code is
    // still returned.
    int Fail(int code, const std::string& latin1)
    {
        Message("tovak-cli: " + latin1);
        return code;
    }
    // For texts that are already UTF-8, such as a comment note; sending them through Message would
    // convert them from Latin-1 a second time.
    void NoteUtf8(const std::string& utf8)
    {
        const std::string text = "tovak-cli: " + VisibleUtf8(SessionLog().Masked(utf8)) + "\n";
        std::fwrite(text.data(), 1, text.size(), m_err);
    }
    // As NoteUtf8, but gives the code back. Watch passes kExitSuccess and ignores the result where
    // it just wants a history notice printed and the run to go on.
    int FailUtf8(int code, const std::string& utf8)
    {
        const std::string text = "tovak-cli: " + VisibleUtf8(SessionLog().Masked(utf8)) + "\n";
        std::fwrite(text.data(), 1, text.size(), m_err);
        return code;
    }

    // Maps a request's outcome to an exit code: accepted gives 0 silently, refused gives 1 with
    // the service's answer put into refusedFormat, and failed gives 3 with the transfer's failure
    // text. bufferSize is the limit for the formatted message, which import sets differently from
    // the others.
    int Judge(const RequestResult& result, std::string_view refusedFormat,
              std::size_t bufferSize = kMessageBufferSize)
    {
        switch (result.outcome) {
        case RequestOutcome::Accepted:
            return kExitSuccess;
        case RequestOutcome::Refused:
            Message(FormatAnswerMessage(refusedFormat, result.answer, bufferSize));
            return kExitRefused;
        case RequestOutcome::Failed:
            break;
        }
        return Fail(kExitNetwork, result.failure);
    }

    // The settings retrieval; an exit code when it did not give settings.
    std::optional<int> RetrieveSettings(UserSettings& settings)
    {
        const SettingsFetch fetched = FetchSettings(Session(), m_credentials, Status());
        // Nothing was delivered, so there is no answer to judge; this is a network failure, not a
        // refusal.
        if (!fetched.delivered)
            return Fail(kExitNetwork, fetched.failure);
        switch (fetched.parsed.status) {
        case SettingsParseStatus::MissingMarker:
            // As the window's login judges it: the listing refused with the same answer means
            // the credentials were refused, which is what the user must hear.
            if (LoginRefused(fetched.answer)) {
                Message(
                    FormatAnswerMessage(kLoginRefusedFormat, fetched.answer, kMessageBufferSize));
                return kExitRefused;
            }
            // The login itself was not refused, so the message is about the settings, followed by
            // the service's own answer as a second message.
            Message(std::string(kSettingsRefusedMessage));
            Message(FormatAnswerMessage("%s", fetched.answer, kMessageBufferSize));
            return kExitRefused;
        case SettingsParseStatus::Malformed:
            Message(std::string(kSettingsMalformedMessage));
            return kExitRefused;
        case SettingsParseStatus::Ok:
            break;
        }
        // The caller's object is written here alone, after every failure has returned, so a failed
        // retrieval leaves it as it was.
        settings = fetched.parsed.settings;
        return std::nullopt;
    }

    // Sends a listing request to tell a refused login from a refused settings request. Only an
    // identical answer counts: if settings and main listing both answer "X", the login was
    // refused; if the listing is accepted or answers "Y", it was not.
    bool LoginRefused(const std::string& settingsAnswer)
    {
        const ListingAnswers listing =
            FetchListing(Session(), m_credentials, false, Status(), LocalNow);
        return listing.stage == ListingStage::MainRefused && listing.main == settingsAnswer;
    }

    int Settings()
    {
        UserSettings settings;
        if (const auto failed = RetrieveSettings(settings))
            return *failed;
        PrintUtf8(SettingsOutput(
            settings, AcceptedAuctionHost(settings, StartAuctionHost(m_endpoints)), m_run.json));
        return kExitSuccess;
    }

    int List()
    {
        UserSettings settings;
        if (const auto failed = RetrieveSettings(settings))
            return *failed;
        // The listing can't be requested before the settings are known: this flag decides how it
        // is fetched, parsed and printed.
        const bool comments = settings.commentsEnabled;
        ListingResult listing;
        std::int64_t serviceNow = 0;
        if (const auto failed = FetchRows(comments, listing, serviceNow))
            return *failed;
        PrintUtf8(m_run.json ? ListingJson(listing, comments) : ListingTable(listing, comments));
        return kExitSuccess;
    }

    int Watch()
    {
        // Made before the signal thread can reach for it.
        ServiceSession& session = Session();
        // The callbacks capture store, user and session by reference. These are locals of this
        // method, so RunWatch must be done with the callbacks when it returns.
        WatchService service;
        service.retrieveSettings = [this](bool& comments) -> std::optional<int> {
            UserSettings settings;
            if (const auto failed = RetrieveSettings(settings))
                return failed;
            comments = settings.commentsEnabled;
            return std::nullopt;
        };
        // Each round's listing and prices go into the history file as the window's do.
        history::HistoryStore store(history::DefaultHistoryPath());
        if (const std::string notice = store.TakeNotice(); !notice.empty())
            FailUtf8(kExitSuccess, notice);
        // History is recorded under the decoded name, not the form-encoded one used in requests.
        const std::string user = FormDecode(m_credentials.encodedUserName);
        service.list = [this, &store, &user](bool withComments,
                                             SnipeLook& look) -> std::optional<int> {
            ListingResult listing;
            if (const auto failed = FetchRows(withComments, listing, look.serviceNow))
                return failed;
            history::ListingLook recorded;
            // The rows are copied for the history before they are moved into look at the end;
            // after that move the listing's rows can no longer be read.
            recorded.rows.reserve(listing.rows.size());
            for (const SnipeRow& row : listing.rows)
                recorded.rows.push_back({row.itemId, row.title, row.group, row.highBid, row.maxBid,
                                         row.offset, row.comment, row.statusMain, row.statusMirror,
                                         row.endTime});
            recorded.serviceNow = look.serviceNow;
            // A listing that was truncated, or left out even one record, is recorded as
            // incomplete, so the history can tell a row that is gone from one that was not read.
            recorded.complete = !listing.truncated && listing.recordsLeftOut == 0;
            recorded.commentsRead = withComments;
            store.RecordListing(user, recorded);
            look.rows = std::move(listing.rows);
            return std::nullopt;
        };
        // Records the high bid of each row in the look it is given, under that look's service
        // time.
        service.pricesRead = [this, &store, &user](const SnipeLook& look) {
            std::vector<history::PriceReading> readings;
            readings.reserve(look.rows.size());
            for (const SnipeRow& row : look.rows)
                readings.push_back({row.itemId, row.highBid});
            store.RecordPrices(user, readings, look.serviceNow);
            // The round's writes are done: the log is folded before the wait for the next.
            store.Checkpoint();
            if (const std::string notice = store.TakeNotice(); !notice.empty())
                FailUtf8(kExitSuccess, notice);
        };
        service.cancel = [this, &session] {
            // The flag is set before the cancel, so that a request failing because of the cancel
            // finds Message already silent.
            m_stopping = true;
            session.Cancel();
        };
        service.status = Status();
        return RunWatch(WatchOptions{m_run.json, m_run.interval, m_run.rounds}, m_endpoints,
                        service, m_out, m_err);
    }

    // The listing as the window makes it, its failure reported as list reports it (the exit
    // code), or its rows with the service time they were read at.
    std::optional<int> FetchRows(bool comments, ListingResult& listing, std::int64_t& serviceNow)
    {
        const ListingAnswers fetched =
            FetchListing(Session(), m_credentials, comments, Status(), LocalNow);
        switch (fetched.stage) {
        case ListingStage::TransportFailed:
            return Fail(kExitNetwork, fetched.failure);
        case ListingStage::ClockFailed:
            // The window shows its 489 message for both; a transfer that failed is the network's.
            if (!fetched.failure.empty())
                return Fail(kExitNetwork, fetched.failure);
            Message(ListingFailureMessage(fetched));
            return kExitRefused;
        case ListingStage::MainRefused:
        case ListingStage::MirrorRefused:
            Message(ListingFailureMessage(fetched));
            return kExitRefused;
        case ListingStage::Accepted:
            break;
        }
        // When the fetch gave no clock skew, 0 is used and the service time rests on the local
        // clock.
        const std::int32_t skew = fetched.clockSkew.value_or(0);
        // Taken once, after the fetch, and used both for parsing the rows and as the caller's time
        // for them, so that the two agree.
        serviceNow = ServiceNow(LocalNow(), skew);
        listing = ParseListing(fetched.main, fetched.mirror, comments, serviceNow);
        // Remarks on a listing that was still accepted: they go to the message stream and the
        // command carries on.
        const std::string note = ListingNote(listing);
        if (!note.empty())
            Message("tovak-cli: " + note);
        return std::nullopt;
    }

    int Add()
    {
        // The input is checked twice: first for what is wrong under any settings, then, with the
        // settings fetched, for what this user may send. Bad input of the first kind costs no
        // request.
        AddInput input;
        input.itemId = m_run.itemId;
        input.maxBid = m_run.maxBid;
        input.groupIndex = m_run.group;
        {
            // What needs no settings is judged before anything is sent: the bid, the group, and
            // offsets that are none of the six any settings allow.
            AddInput early = input;
            // An offset that was not given is filled with "6" in this copy, so that the early
            // check judges just the values the user typed. The real defaults are chosen further
            // down.
            early.mainOffset = m_run.offset.value_or("6");
            early.mirrorOffset = m_run.mirrorOffset.value_or("6");
            // Checked as if the mirror service were enabled, since that is not known yet;
            // otherwise a bad --mirror-offset would not be judged here.
            const AddInputCheck check = CheckAddInput(early, true);
            if (!check.input)
                return Fail(kExitUsage, check.message);
        }

        UserSettings settings;
        if (const auto failed = RetrieveSettings(settings))
            return *failed;

        // The values the window's input row can hold under these settings.
        const auto choice = [](const std::string& offset) {
            return std::string(kOffsetChoices[static_cast<std::size_t>(OffsetChoiceIndex(offset))]);
        };
        // An offset on the command line wins over the user's default. The default goes through
        // choice, which maps it to an entry of kOffsetChoices.
        if (settings.mirrorEnabled) {
            input.mainOffset = m_run.offset.value_or(choice(settings.defaultOffsetMain));
            input.mirrorOffset = m_run.mirrorOffset.value_or(choice(settings.defaultOffsetMirror));
        } else {
            // Refused rather than ignored, so that the user does not believe a mirror snipe was
            // placed with that offset.
            if (m_run.mirrorOffset)
                return Fail(kExitUsage,
                            "--mirror-offset needs the mirror service, which this user has not");
            input.mainOffset = m_run.offset.value_or("6");
        }
        if (m_run.comment) {
            if (!settings.commentsEnabled)
                return Fail(kExitUsage, "--comment needs comments enabled for this user");
            input.comment = *m_run.comment;
            // Sent all the same, but the user hears first what will not arrive as typed.
            const CommentNote note =
                NoteCommentChanges(QString::fromStdString(m_run.commentTyped.value_or("")));
            if (!note.note.isEmpty())
                NoteUtf8(note.note.toStdString());
        }
        // The window's checks: nothing is sent with a value it would refuse.
        const AddInputCheck check = CheckAddInput(input, settings.mirrorEnabled);
        if (!check.input)
            return Fail(kExitUsage, check.message);
        // The checked input replaces the typed one, so what is sent is what CheckAddInput gave
        // back.
        input = *check.input;
        return Judge(SendAdd(Session(), Status(), m_credentials, input, settings.mirrorEnabled,
                             settings.commentsEnabled),
                     kAddRefusedFormat);
    }

    int Upload()
    {
        const QString path = QFile::decodeName(QByteArray::fromStdString(m_run.file));
        const BackupText file = ReadBackupFile(path);
        if (file.state != BackupText::State::Read)
            return Fail(kExitUsage,
                        BackupFileMessage(file.state, ToLatin1(QDir::toNativeSeparators(path))));
        // The boundary is made from the file text and the credentials because, in a multipart
        // body, it must not occur inside the parts.
        const MultipartBody body =
            BuildUploadBody(file.text, m_credentials, MakeUploadBoundary(file.text, m_credentials));
        HttpClient client(UploadClientOptions(m_endpoints));
        const UploadResult sent =
            UploadBackup(client, m_endpoints, body, DefaultUploadRetryPauses());
        client.Disconnect();
        switch (sent.outcome) {
        case UploadOutcome::Accepted:
            return kExitSuccess;
        case UploadOutcome::Refused:
            Message(FormatAnswerMessage(kUploadRefusedFormat, sent.answer));
            return kExitRefused;
        // None of these brought an answer to judge, so all three end as a network failure.
        case UploadOutcome::Failed:
        case UploadOutcome::Cancelled:
        case UploadOutcome::Stopped:
            break;
        }
        return Fail(kExitNetwork, UploadFailureMessage(sent.failure));
    }

    // Reads a saved page from disk and extracts its price without using the network. A file that
    // can't be opened or read, or is too large, is bad input and gives the usage code.
    int PriceOfPage()
    {
        // The same bound as for a page that arrives over the network.
        const std::size_t limit = HttpClientOptions{}.maxBodyBytes;
        QFile file(QFile::decodeName(QByteArray::fromStdString(m_run.file)));
        if (!file.open(QIODevice::ReadOnly))
            return FailUtf8(kExitUsage, "cannot read the page " + m_run.file + ": " +
                                            file.errorString().toStdString());
        std::string page;
        char buffer[64 * 1024];
        for (;;) {
            // QFile gives -1 on an error and 0 at the end of the file, so the two are told apart
            // before the bytes are used.
            const qint64 got = file.read(buffer, sizeof buffer);
            if (got < 0)
                return FailUtf8(kExitUsage, "cannot read the page " + m_run.file + ": " +
                                                file.errorString().toStdString());
            if (got == 0)
                break;
            const std::string_view piece(buffer, static_cast<std::size_t>(got));
            const std::size_t zero = piece.find('\0');
            // The page ends at its first zero byte: from "abc\0def" only "abc" is kept. Without a
            // zero, the position is npos and substr takes the whole piece.
            page.append(piece.substr(0, zero));
            // Checked after each piece, so memory use passes the limit by at most one 64 KiB
            // buffer. A page of exactly the limit is still accepted.
            if (page.size() > limit)
                return FailUtf8(kExitUsage, "the page " + m_run.file + " is larger than " +
                                                std::to_string(limit / (1024 * 1024)) + " MiB");
            if (zero != std::string_view::npos)
                break;
        }
        const PriceResult price = ExtractPrice(page);
        PrintUtf8(PriceOutput(price, UsPageUnavailable(page), m_run.json));
        if (price.cut)
            Message("The page's price was cut to its first " + std::to_string(kMaxPriceTextLength) +
                    " characters");
        return kExitSuccess;
    }

    // Fetches the item's page from the auction site and extracts the price. It connects as a step
    // of its own, so that a failed connection gets a different message from a failed page. The
    // user's credentials are not used.
    int PriceOfItem()
    {
        const AuctionHosts hosts = AuctionHostsOf(m_endpoints);
        HttpClient client(ItemPageClientOptions(hosts));
        const HttpResult connected = ConnectToAuctionSite(client, hosts);
        if (!connected.ok())
            return Fail(kExitNetwork,
                        "Connecting to the auction site failed: " + DescribeHttpError(connected));
        const ItemPage fetched = FetchItemPage(client, hosts, m_run.itemId);
        client.Disconnect();
        // A stopped fetch counts as a failure even when its error is 0, so a page that may be
        // partial is never searched for a price.
        if (fetched.error != 0 || fetched.stopped) {
            // The price pass's own text for the row.
            Message(ErrorText(fetched.error, m_run.itemId));
            return kExitNetwork;
        }
        const PriceResult price = ExtractPrice(fetched.page);
        PrintUtf8(PriceOutput(price, fetched.usUnavailable, m_run.json));
        // The price pass's own text for the row.
        if (price.cut)
            Message(PriceCutText(m_run.itemId));
        return kExitSuccess;
    }

    const Invocation& m_run;
    const Endpoints& m_endpoints;
    const Credentials& m_credentials;
    std::FILE* m_out;
    std::FILE* m_err;
    // Empty until Session is first called, so commands that never talk to the service make no
    // session.
    std::unique_ptr<ServiceSession> m_session;
    // Atomic because cancel may set it from the signal thread while the thread running the command
    // reads it in Message.
    std::atomic<bool> m_stopping{false}; // watch: a signal came
};

} // namespace

// The Runner is a temporary that lives until Run has returned, so the references it holds stay
// valid for the whole command.
int RunCommand(const Invocation& run, const Endpoints& endpoints, const Credentials& credentials,
               std::FILE* out, std::FILE* err)
{
    return Runner(run, endpoints, credentials, out, err).Run();
}

} // namespace tzm::cli
