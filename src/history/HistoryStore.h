#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryCore.h"
#include "history/HistoryDiff.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tzm::history
{

// $XDG_DATA_HOME/tovak-manager/history.sqlite (HOME/.local/share/... without it); empty when
// neither names an absolute folder.
std::string DefaultHistoryPath();

// One finished snipe as the history tells it.
struct FinishedSnipe {
    std::string user; // Latin-1
    SnipeState state;
    OutcomeDecision decision;
    std::vector<TimelineEvent> events; // oldest first; only when asked for
};

struct HistoryQuery {
    std::optional<std::string> user;       // nothing: every account
    std::optional<std::int64_t> endedFrom; // ended at or after (service clock)
    std::optional<Outcome> outcome;
    std::optional<std::string> itemId;
    bool withEvents = false;
};

// The history file: one SQLite database in WAL mode, shared safely by every process of the
// user (the window and tovak-cli write it at the same time; SQLite's locks and a busy timeout
// order them). Each account's snipes are kept apart by user name.
//
// Opening never fails: a damaged file is moved aside (its name gains ".damaged-" and the date)
// and a new one started; a folder or disk that cannot be written leaves the store unavailable.
// Either way TakeNotice() gives one message for the user, once.
//
// An object belongs to one thread at a time (the recording worker, or a command); it does not
// touch the interface. Every write is one transaction.
class HistoryStore
{
public:
    enum class Mode { ReadWrite, ReadOnly };

    explicit HistoryStore(std::string path, Mode mode = Mode::ReadWrite);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // The file is open and history is kept (or, read-only, can be read).
    bool available() const { return m_db != nullptr; }
    const std::string& path() const { return m_path; }
    // A message for the user (UTF-8), given once: empty when there is nothing to say.
    std::string TakeNotice();
    // The last open followed an unclean end (a writer that did not close) and checked the file.
    bool checkedAfterUncleanEnd() const { return m_checked; }

    // One listing of the account: the diff against what is stored, in one transaction.
    // False when nothing was written (unavailable, busy beyond the timeout, a failed write).
    bool RecordListing(const std::string& user, const ListingLook& look);
    // The prices one pass read, at the service time `at`, in one transaction.
    bool RecordPrices(const std::string& user, const std::vector<PriceReading>& readings,
                      std::int64_t at);

    // Folds the write-ahead log into the file, as far as no reader holds it back. Recording
    // leaves this to a quiet moment (its caller runs it after a round) so that a listing's
    // commit never pays for it; a log grown past about 16 MB is folded at the next commit.
    void Checkpoint();

    // Forgets every snipe of every account that finished before `cutoff` (its end time; for a
    // snipe that left the list, when it left) with its timeline, in one transaction. The number
    // of snipes forgotten; nothing when the file could not be written.
    std::optional<std::int64_t> Prune(std::int64_t cutoff);
    // Forgets everything, of every account, and compacts the file so that nothing of it stays
    // on the disk. False when the file could not be written (busy: try again).
    bool Clear();

    // Finished snipes, by end time.
    std::vector<FinishedSnipe> Finished(const HistoryQuery& query);
    // The snipes of the account as last stored, listed or gone.
    SnipeStates States(const std::string& user);

    // The schema version this program writes.
    static int SchemaVersion();

private:
    struct Statements;

    void Open();
    bool OpenFile(std::string& failure);
    bool Migrate(std::string& failure);
    bool RegisterSession(bool& unclean);
    bool IntegrityOk();
    void MoveAside();
    void Close();
    void Disable(const std::string& why);
    // A failed step: the file is damaged, cannot be written, or was only busy.
    void Failed(int code, const char* what);
    bool ReadyToRead();
    bool Begin();
    bool Commit();
    void Rollback();
    std::optional<std::int64_t> AccountId(const std::string& user, bool create);
    // Brings m_cache up to the account's stored states (those listed, and the look's rows);
    // inside a write transaction.
    bool LoadStates(std::int64_t account, const ListingLook* look);
    // Records a diff of m_cache's states and keeps the changed ones in it.
    bool Record(std::int64_t account, HistoryStep step, std::int64_t now);
    bool Apply(std::int64_t account, const HistoryStep& step, std::int64_t now,
               std::unordered_map<std::string, std::int64_t>& ids);

    std::string m_path;
    Mode m_mode;
    sqlite3* m_db = nullptr;
    std::unique_ptr<Statements> m_statements;
    std::string m_notice;
    bool m_noticeGiven = false;
    bool m_checked = false;
    bool m_session = false;
    int m_walPages = 0; // pages in the write-ahead log after the last commit
    // The account's states as this store last wrote them, valid while no other connection has
    // committed since (PRAGMA data_version): a listing then reads nothing back.
    struct Cache {
        std::int64_t account = -1; // -1: nothing held
        std::int64_t dataVersion = -1;
        SnipeStates states;
        std::unordered_map<std::string, std::int64_t> ids;
    };
    Cache m_cache;
    std::int64_t m_sessionId = 0;
};

} // namespace tzm::history
