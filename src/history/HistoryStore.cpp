/*
 * Keeps the history of snipes in an SQLite file, one transaction per listing or set of price
 * readings. A record call takes the write lock, finds the account, brings the cached states up to
 * date, has the changes worked out by DiffListing or DiffPrices, and writes changed snipes before
 * their events. Opening for writing migrates the schema and registers a session row; one left over
 * from a dead process triggers an integrity check. Failed decides what an error in a transaction
 * leads to: skipping the write, replacing the file or switching the store off.
 */
#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "desktop/DataFolder.h"

namespace tzm::history
{
namespace
{

// Milliseconds a statement waits for another program's lock before it gives up with SQLITE_BUSY,
// which Failed treats as a write to skip.
constexpr int kBusyTimeoutMs = 10000;
// About 16 MB of 4 kB pages: past it a commit folds the log itself.
constexpr int kWalPagesLimit = 4000;

// Each entry takes the schema from the version before it to its own (entry 0 makes version 1).
// Entries are never changed once released; a change of the schema is a new entry.
const char* const kMigrations[] = {
    // 1: accounts, snipes with their last state and outcome, their timelines, open writers.
    "CREATE TABLE accounts(id INTEGER PRIMARY KEY, user TEXT NOT NULL UNIQUE);"
    "CREATE TABLE snipes(id INTEGER PRIMARY KEY,"
    " account INTEGER NOT NULL REFERENCES accounts(id), item TEXT NOT NULL,"
    " title TEXT NOT NULL, grp TEXT NOT NULL, max_bid TEXT NOT NULL, offsets TEXT NOT NULL,"
    " comment TEXT NOT NULL, status_main TEXT NOT NULL, status_mirror TEXT NOT NULL,"
    " end_time INTEGER NOT NULL, price TEXT NOT NULL, price_at INTEGER NOT NULL,"
    " service_bid TEXT NOT NULL, service_bid_at INTEGER NOT NULL, first_seen INTEGER NOT NULL,"
    " gone INTEGER NOT NULL, gone_at INTEGER NOT NULL, outcome TEXT, reason TEXT,"
    " decided_at INTEGER, UNIQUE(account, item));"
    "CREATE INDEX snipes_listed ON snipes(account, gone);"
    "CREATE TABLE events(snipe INTEGER NOT NULL REFERENCES snipes(id), at INTEGER NOT NULL,"
    " kind TEXT NOT NULL, detail TEXT NOT NULL);"
    "CREATE INDEX events_of_snipe ON events(snipe, at);"
    "CREATE TABLE sessions(id INTEGER PRIMARY KEY, pid INTEGER NOT NULL, started INTEGER NOT "
    "NULL);",
    // 2: finished snipes by end time, for the listing of outcomes.
    "CREATE INDEX snipes_finished ON snipes(account, end_time) WHERE outcome IS NOT NULL;",
};
// With two entries this is 2: a new file starts at user_version 0 and runs entries 0 and 1, a file
// at version 1 runs entry 1 alone.
constexpr int kLatestVersion = static_cast<int>(sizeof kMigrations / sizeof kMigrations[0]);

// The database holds UTF-8; the program's texts are Latin-1.
std::string ToUtf8(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            // Latin-1 codes equal the Unicode code points, so two bytes are enough: 0xE9 becomes
            // 0xC0 | 3 = 0xC3, followed by 0x80 | 0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

// The way back from ToUtf8, bounded by size, so a zero byte does not end the text. A character
// that Latin-1 cannot hold becomes one question mark, and a stray continuation byte is dropped.
std::string FromUtf8(const unsigned char* text, int size)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        const unsigned char byte = text[i];
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else if ((byte & 0xE0) == 0xC0 && i + 1 < size) {
            // 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9. Two bytes can hold codes up to 0x7FF, so
            // 0xC4 0x80, which is 0x100, is already too large and becomes a question mark.
            const unsigned code = ((byte & 0x1Fu) << 6) | (text[++i] & 0x3Fu);
            out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
        } else if (byte >= 0xC0) {
            out.push_back('?'); // a character beyond Latin-1 written by another program
            while (i + 1 < size && (text[i + 1] & 0xC0) == 0x80)
                ++i;
        }
    }
    return out;
}

// An empty text is bound as an empty string, not as NULL, which the NOT NULL columns rely on. The
// caller must keep the string alive and unchanged until the statement is reset and its bindings
// are cleared.
void BindText(sqlite3_stmt* statement, int index, const std::string& latin1)
{
    // Most texts are ASCII, already UTF-8: bound in place (they outlive the step).
    bool ascii = true;
    for (const char c : latin1)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        sqlite3_bind_text(statement, index, latin1.data(), static_cast<int>(latin1.size()),
                          SQLITE_STATIC);
        return;
    }
    // The converted copy ends with this function, so SQLite has to take a copy of its own.
    const std::string utf8 = ToUtf8(latin1);
    sqlite3_bind_text(statement, index, utf8.data(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* statement, int column)
{
    // The text is fetched before its length, so that sqlite3_column_bytes reports the size of this
    // UTF-8 form. NULL, as in a column without a value, reads as an empty string.
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (text == nullptr)
        return {};
    return FromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Extended result codes are switched on for the connection; they carry the primary code in the low
// byte. SQLITE_CORRUPT_VTAB is 267, and 267 & 0xFF is 11, which is SQLITE_CORRUPT.
bool IsDamage(int code)
{
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Tells a lock held elsewhere, which passes with time, from a real failure. The mask matters here
// too: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, which is SQLITE_BUSY.
bool IsBusy(int code)
{
    const int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool ProcessRuns(pid_t pid)
{
    // Signal 0 tests for the process without sending anything, and EPERM means that it exists but
    // belongs to another user. Zero and negative numbers address process groups, so they are ruled
    // out first.
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// The date in UTC, year first, for the name of a damaged file. Ten characters and the terminating
// zero fit the buffer.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// mkdir -p with 0700 for the folders it makes.
bool MakeFolders(const std::string& folder)
{
    // The search starts at 1 to pass over a leading slash: /a/b makes /a first, then the whole
    // path once no further slash is found. A part that already exists is accepted and keeps its
    // mode.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// A number this program does not know reads as None, that is, as a snipe still listed.
GoneHow GoneFromNumber(std::int64_t number)
{
    switch (number) {
    case 1:
        return GoneHow::Elsewhere;
    case 2:
        return GoneHow::DeletedHere;
    case 3:
        return GoneHow::Purged;
    default:
        break;
    }
    return GoneHow::None;
}

// These numbers are stored in the file and must agree with GoneFromNumber. Zero has to remain the
// number of a listed snipe, because the listed query selects on gone = 0 and Prune on gone <> 0.
std::int64_t GoneNumber(GoneHow how)
{
    switch (how) {
    case GoneHow::Elsewhere:
        return 1;
    case GoneHow::DeletedHere:
        return 2;
    case GoneHow::Purged:
        return 3;
    case GoneHow::None:
        break;
    }
    return 0;
}

// A new EventKind has to be added to this list as well: one that is left out can still be written,
// but Finished would pass over its events when it reads them back.
std::optional<EventKind> EventFromToken(const std::string& token)
{
    for (EventKind kind :
         {EventKind::Listed, EventKind::MaxBid, EventKind::Group, EventKind::Offsets,
          EventKind::Comment, EventKind::StatusMain, EventKind::StatusMirror, EventKind::Price,
          EventKind::EndTime, EventKind::Gone}) {
        if (EventToken(kind) == token)
            return kind;
    }
    return std::nullopt;
}

// ReadState takes these by position, so a change here needs the same change there. The id must
// stay first, because the query for finished snipes puts a table prefix in front of this text.
constexpr const char* kSnipeColumns =
    "id, item, title, grp, max_bid, offsets, comment, status_main, status_mirror, end_time, "
    "price, price_at, service_bid, service_bid_at, first_seen, gone, gone_at";

// The snipe columns above, from column `first` on, into a state; the row id in `id`.
SnipeState ReadState(sqlite3_stmt* s, int first, std::int64_t& id)
{
    SnipeState state;
    id = sqlite3_column_int64(s, first);
    state.itemId = ColumnText(s, first + 1);
    state.title = ColumnText(s, first + 2);
    state.group = ColumnText(s, first + 3);
    state.maxBid = ColumnText(s, first + 4);
    state.offsets = ColumnText(s, first + 5);
    state.comment = ColumnText(s, first + 6);
    state.statusMain = ColumnText(s, first + 7);
    state.statusMirror = ColumnText(s, first + 8);
    state.endTime = sqlite3_column_int64(s, first + 9);
    state.price = ColumnText(s, first + 10);
    state.priceAt = sqlite3_column_int64(s, first + 11);
    state.serviceBid = ColumnText(s, first + 12);
    state.serviceBidAt = sqlite3_column_int64(s, first + 13);
    state.firstSeen = sqlite3_column_int64(s, first + 14);
    state.gone = GoneFromNumber(sqlite3_column_int64(s, first + 15));
    state.goneAt = sqlite3_column_int64(s, first + 16);
    return state;
}

// Prepares one statement of our own text; nothing from outside is ever part of it.
sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql, int& code)
{
    sqlite3_stmt* statement = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and used many times. On
    // failure the pointer stays null, which sqlite3_finalize accepts.
    code = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    return statement;
}

// Runs a script of our own statements one by one.
int RunScript(sqlite3* db, const char* script)
{
    // SQLite compiles the first statement of the text and points tail at what follows, so the loop
    // advances until the text ends. The first error stops the script; statements that already ran
    // stay in effect unless the caller rolls back.
    const char* rest = script;
    while (rest != nullptr && *rest != '\0') {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int code = sqlite3_prepare_v2(db, rest, -1, &statement, &tail);
        if (code != SQLITE_OK)
            return code;
        // Blank text or a comment compiles to no statement.
        if (statement != nullptr) {
            while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            sqlite3_finalize(statement);
            if (code != SQLITE_DONE)
                return code;
        }
        rest = tail;
    }
    return SQLITE_OK;
}

// Steps a statement that returns no rows and resets it: the result code.
int StepDone(sqlite3_stmt* statement)
{
    // The code is taken before the reset. The reset makes the statement ready for its next use,
    // and clearing the bindings lets go of texts bound in place and leaves NULL in parameters the
    // next use does not bind.
    const int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

} // namespace

// Empty when UserDataFolder yields no folder; OpenFile turns an empty path into a readable
// failure.
std::string DefaultHistoryPath()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string folder = UserDataFolder(dataHome ? dataHome : "", home ? home : "");
    return folder.empty() ? std::string() : folder + "/history.sqlite";
}

// The statements kept for the life of a connection. Close drops this object before it closes the
// connection, and a reader leaves the four write statements null.
struct HistoryStore::Statements {
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* findAccount = nullptr;
    sqlite3_stmt* addAccount = nullptr;
    sqlite3_stmt* listed = nullptr;
    sqlite3_stmt* byItem = nullptr;
    sqlite3_stmt* all = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* addEvent = nullptr;
    sqlite3_stmt* finished = nullptr;
    sqlite3_stmt* events = nullptr;
    sqlite3_stmt* dataVersion = nullptr;

    ~Statements()
    {
        // Pointers still null after a PrepareAll that stopped halfway are harmless here.
        for (sqlite3_stmt* s : {begin, commit, rollback, findAccount, addAccount, listed, byItem,
                                all, upsert, update, addEvent, finished, events, dataVersion})
            sqlite3_finalize(s);
    }

    // Stops at the first text that does not compile, for instance because a table is absent, and
    // returns its code. The caller then has to drop the whole object, since the later pointers are
    // still null.
    int PrepareAll(sqlite3* db, bool writable)
    {
        const std::string columns = kSnipeColumns;
        // A writer takes the write lock at BEGIN, so nothing can change between reading the states
        // and writing the changes. In the finished query an unbound parameter is NULL and switches
        // its filter off. The "s." prefix reaches just the first column, id, which is the name
        // both tables share. Events of the same time are ordered by rowid.
        const std::pair<sqlite3_stmt**, std::string> texts[] = {
            {&begin, writable ? "BEGIN IMMEDIATE" : "BEGIN"},
            {&commit, "COMMIT"},
            {&rollback, "ROLLBACK"},
            {&findAccount, "SELECT id FROM accounts WHERE user = ?1"},
            {&listed, "SELECT " + columns + " FROM snipes WHERE account = ?1 AND gone = 0"},
            {&byItem, "SELECT " + columns + " FROM snipes WHERE account = ?1 AND item = ?2"},
            {&all, "SELECT " + columns + " FROM snipes WHERE account = ?1"},
            {&finished,
             "SELECT a.user, s.decided_at, s." + std::string(kSnipeColumns) +
                 " FROM snipes s JOIN accounts a ON a.id = s.account"
                 " WHERE s.outcome IS NOT NULL AND (?1 IS NULL OR a.user = ?1)"
                 " AND (?2 IS NULL OR s.end_time >= ?2) AND (?3 IS NULL OR s.outcome = ?3)"
                 " AND (?4 IS NULL OR s.item = ?4) ORDER BY s.end_time, a.user, s.item"},
            {&events, "SELECT at, kind, detail FROM events WHERE snipe = ?1 ORDER BY at, rowid"},
            {&dataVersion, "PRAGMA data_version"},
        };
        int code = SQLITE_OK;
        for (const auto& [target, sql] : texts) {
            *target = Prepare(db, sql, code);
            if (code != SQLITE_OK)
                return code;
        }
        if (!writable)
            return SQLITE_OK;
        // The upsert returns the row id whether the row is new or was there before, and on a
        // conflict it leaves first_seen as stored. Apply binds parameters 3 to 20 alike for the
        // upsert and the update, so their numbering must stay in step.
        const std::pair<sqlite3_stmt**, std::string> writes[] = {
            {&addAccount, "INSERT INTO accounts(user) VALUES(?1)"},
            {&upsert,
             "INSERT INTO snipes(account, item, title, grp, max_bid, offsets, comment, "
             "status_main, status_mirror, end_time, price, price_at, service_bid, "
             "service_bid_at, first_seen, gone, gone_at, outcome, reason, decided_at) "
             "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
             "?17, ?18, ?19, ?20) ON CONFLICT(account, item) DO UPDATE SET "
             "title = excluded.title, grp = excluded.grp, max_bid = excluded.max_bid, "
             "offsets = excluded.offsets, comment = excluded.comment, "
             "status_main = excluded.status_main, status_mirror = excluded.status_mirror, "
             "end_time = excluded.end_time, price = excluded.price, "
             "price_at = excluded.price_at, service_bid = excluded.service_bid, "
             "service_bid_at = excluded.service_bid_at, gone = excluded.gone, "
             "gone_at = excluded.gone_at, outcome = excluded.outcome, "
             "reason = excluded.reason, decided_at = excluded.decided_at RETURNING id"},
            // Parameters numbered as in the insert above; ?1 is the row id, ?2 is unused.
            {&update,
             "UPDATE snipes SET title = ?3, grp = ?4, max_bid = ?5, offsets = ?6, "
             "comment = ?7, status_main = ?8, status_mirror = ?9, end_time = ?10, price = ?11, "
             "price_at = ?12, service_bid = ?13, service_bid_at = ?14, first_seen = ?15, "
             "gone = ?16, gone_at = ?17, outcome = ?18, reason = ?19, decided_at = ?20 "
             "WHERE id = ?1"},
            {&addEvent, "INSERT INTO events(snipe, at, kind, detail) VALUES(?1, ?2, ?3, ?4)"},
        };
        for (const auto& [target, sql] : writes) {
            *target = Prepare(db, sql, code);
            if (code != SQLITE_OK)
                return code;
        }
        return SQLITE_OK;
    }
};

// A store that could not be opened is still a usable object: m_db is null, and its calls return
// false or nothing.
HistoryStore::HistoryStore(std::string path, Mode mode) : m_path(std::move(path)), m_mode(mode)
{
    Open();
}

HistoryStore::~HistoryStore()
{
    Close();
}

int HistoryStore::SchemaVersion()
{
    return kLatestVersion;
}

// Gives out one notice in the life of the store, so a failure that repeats with later looks is
// reported once. Afterwards the result is empty, even if a new notice has been set.
std::string HistoryStore::TakeNotice()
{
    if (m_noticeGiven)
        return {};
    std::string notice = std::move(m_notice);
    m_notice.clear();
    if (!notice.empty())
        m_noticeGiven = true;
    return notice;
}

void HistoryStore::Open()
{
    std::string failure;
    // A damaged file is moved aside once; a new file that fails as well is not kept.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (OpenFile(failure)) {
            // A reader neither migrates nor registers; ReadyToRead makes its statements on first
            // use.
            if (m_mode == Mode::ReadOnly)
                return;
            bool unclean = false;
            if (Migrate(failure) && RegisterSession(unclean)) {
                // The integrity check goes through the whole file, so here it follows only an
                // unclean end.
                if (!unclean || IntegrityOk())
                    return;
                failure = "damaged";
            }
        }
        if (failure == "damaged" && m_mode == Mode::ReadOnly) {
            // A reader leaves the file as it is; the next writer moves it aside.
            Disable("the history file " + m_path + " is damaged");
            return;
        }
        if (failure != "damaged") {
            Disable(failure);
            return;
        }
        MoveAside();
    }
    Disable("the history file " + m_path + " is damaged and a new one could not be started");
}

// Either leaves m_db open and returns true, or closes it and explains why in `failure`. The exact
// text "damaged" is a marker that Open compares with; other texts go to the user as they are.
bool HistoryStore::OpenFile(std::string& failure)
{
    Close();
    if (m_path.empty()) {
        failure = "no folder for it (neither XDG_DATA_HOME nor HOME names one)";
        return false;
    }
    // NOMUTEX leaves out SQLite's own lock around the connection, so two threads must not use one
    // store at the same time. A second thread needs a store of its own.
    int flags = SQLITE_OPEN_NOMUTEX;
    if (m_mode == Mode::ReadOnly) {
        flags |= SQLITE_OPEN_READONLY;
        if (access(m_path.c_str(), F_OK) != 0) {
            failure = "no history has been kept yet (" + m_path + " does not exist)";
            return false;
        }
    } else {
        flags |= SQLITE_OPEN_READWRITE;
        const std::size_t slash = m_path.rfind('/');
        // A bare file name lies in ".", and a file directly below the root lies in "/"; otherwise
        // the folder is what stands before the last slash.
        const std::string folder = slash == std::string::npos || slash == 0
                                       ? std::string(slash == 0 ? "/" : ".")
                                       : m_path.substr(0, slash);
        if (!MakeFolders(folder)) {
            failure = "the folder " + folder + " cannot be made (" + std::strerror(errno) + ")";
            return false;
        }
        // Made here with its mode, so that it is never readable by others, not even briefly.
        const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            failure = m_path + " cannot be written (" + std::strerror(errno) + ")";
            return false;
        }
        // The mode given to open counts only for a file it creates; one that was there before is
        // narrowed to its owner here.
        fchmod(fd, 0600);
        close(fd);
    }
    // sqlite3_open_v2 can hand back a connection even when it fails, so the error path below
    // closes it as well.
    int code = sqlite3_open_v2(m_path.c_str(), &m_db, flags, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // With a write-ahead log, readers can go on while a writer commits. A negative cache size
        // counts KiB, so the cache may grow to 8 MiB.
        if (m_mode == Mode::ReadWrite) {
            // The cache holds a full list's rows (4,095 snipes are about 1 MB), so that a listing
            // does not read back from the file the pages it reads and rewrites.
            code = RunScript(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                                   " PRAGMA cache_size=-8192;");
            // In place of the automatic checkpoint inside the commit: the log's size is kept,
            // and Checkpoint() folds it at a quiet moment.
            sqlite3_wal_hook(
                m_db,
                [](void* self, sqlite3*, const char*, int pages) {
                    // SQLite calls this after a commit with the number of pages now in the log;
                    // Commit compares that number with kWalPagesLimit.
                    static_cast<HistoryStore*>(self)->m_walPages = pages;
                    return SQLITE_OK;
                },
                this);
        } else {
            code = RunScript(m_db, "PRAGMA query_only=1;");
        }
    }
    if (code == SQLITE_OK) {
        // The schema is read here, so a file that is no database shows at once.
        code = RunScript(m_db, "SELECT count(*) FROM sqlite_schema;");
    }
    if (code != SQLITE_OK) {
        failure = IsDamage(code) ? std::string("damaged") : m_path + ": " + sqlite3_errstr(code);
        Close();
        return false;
    }
    return true;
}

// Holds the write lock from reading the version to the commit. Of two programs that start
// together, the second waits and then finds the new version, so no entry runs twice.
bool HistoryStore::Migrate(std::string& failure)
{
    int code = RunScript(m_db, "BEGIN IMMEDIATE;");
    int version = -1;
    if (code == SQLITE_OK) {
        sqlite3_stmt* statement = Prepare(m_db, "PRAGMA user_version", code);
        if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
            version = sqlite3_column_int(statement, 0);
            code = SQLITE_OK;
        }
        sqlite3_finalize(statement);
    }
    // A file with a newer schema is left untouched, and this store stays off.
    if (code == SQLITE_OK && version > kLatestVersion) {
        RunScript(m_db, "ROLLBACK;");
        failure = "the history file " + m_path + " was written by a newer version (schema " +
                  std::to_string(version) + "; this version knows up to " +
                  std::to_string(kLatestVersion) + ")";
        Close();
        return false;
    }
    for (int v = version; code == SQLITE_OK && v < kLatestVersion; ++v)
        code = RunScript(m_db, kMigrations[v]);
    // The number is set in the same transaction as the tables, so a failure undoes both and the
    // next start begins again from the old version.
    if (code == SQLITE_OK && version < kLatestVersion) {
        // A number of our own, not outside text: PRAGMA takes no parameters.
        const std::string set = "PRAGMA user_version=" + std::to_string(kLatestVersion) + ";";
        code = RunScript(m_db, set.c_str());
    }
    if (code == SQLITE_OK)
        code = RunScript(m_db, "COMMIT;");
    // The statements name tables that the entries above may just have made, so they cannot be
    // prepared before the entries have run.
    if (code == SQLITE_OK) {
        m_statements = std::make_unique<Statements>();
        code = m_statements->PrepareAll(m_db, true);
    }
    if (code != SQLITE_OK) {
        // If the commit went through and preparing failed, no transaction is open and this does
        // nothing; its result is ignored.
        RunScript(m_db, "ROLLBACK;");
        failure = IsDamage(code) ? std::string("damaged")
                                 : "the history file " + m_path + " cannot be prepared (" +
                                       sqlite3_errstr(code) + ")";
        Close();
        return false;
    }
    return true;
}

bool HistoryStore::RegisterSession(bool& unclean)
{
    // A row per open writer, removed when it closes: one left by a process that no longer runs
    // marks an unclean end.
    int code = SQLITE_OK;
    sqlite3_stmt* select = Prepare(m_db, "SELECT id, pid FROM sessions", code);
    sqlite3_stmt* remove =
        code == SQLITE_OK ? Prepare(m_db, "DELETE FROM sessions WHERE id = ?1", code) : nullptr;
    sqlite3_stmt* add =
        code == SQLITE_OK ? Prepare(m_db, "INSERT INTO sessions(pid, started) VALUES(?1, ?2)", code)
                          : nullptr;
    if (code == SQLITE_OK)
        code = RunScript(m_db, "BEGIN IMMEDIATE;");
    if (code == SQLITE_OK) {
        // Stale ids are gathered first and deleted once the select has finished. Rows of processes
        // that still run are left alone, so several writers can have the file open.
        std::vector<std::int64_t> stale;
        while ((code = sqlite3_step(select)) == SQLITE_ROW) {
            const std::int64_t pid = sqlite3_column_int64(select, 1);
            if (!ProcessRuns(static_cast<pid_t>(pid)))
                stale.push_back(sqlite3_column_int64(select, 0));
        }
        // A loop that ended with an error must not pass for a complete list, so only SQLITE_DONE
        // counts as success.
        code = code == SQLITE_DONE ? SQLITE_OK : code;
        unclean = !stale.empty();
        for (std::size_t i = 0; code == SQLITE_OK && i < stale.size(); ++i) {
            sqlite3_bind_int64(remove, 1, stale[i]);
            code = StepDone(remove);
        }
        if (code == SQLITE_OK) {
            sqlite3_bind_int64(add, 1, getpid());
            sqlite3_bind_int64(add, 2, static_cast<std::int64_t>(std::time(nullptr)));
            code = StepDone(add);
            // Close deletes the row by this id.
            m_sessionId = sqlite3_last_insert_rowid(m_db);
        }
        code = code == SQLITE_OK ? RunScript(m_db, "COMMIT;") : code;
    }
    sqlite3_finalize(select);
    sqlite3_finalize(remove);
    sqlite3_finalize(add);
    if (code != SQLITE_OK) {
        RunScript(m_db, "ROLLBACK;");
        const bool damaged = IsDamage(code);
        Close();
        if (!damaged)
            Disable(m_path + ": " + sqlite3_errstr(code));
        return false;
    }
    // Set after the commit, so Close looks for a row only when one was really stored.
    m_session = true;
    return true;
}

// integrity_check answers with the single row "ok" or with rows that describe problems, so the
// first row decides. A file that fails, or a check that cannot run, closes the connection and
// leads Open to MoveAside.
bool HistoryStore::IntegrityOk()
{
    m_checked = true;
    int code = SQLITE_OK;
    sqlite3_stmt* check = Prepare(m_db, "PRAGMA integrity_check", code);
    bool ok = false;
    if (code == SQLITE_OK && sqlite3_step(check) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check, 0);
        ok = text != nullptr && std::strcmp(reinterpret_cast<const char*>(text), "ok") == 0;
    }
    sqlite3_finalize(check);
    if (!ok)
        Close();
    return ok;
}

void HistoryStore::MoveAside()
{
    Close();
    const std::string base = m_path + ".damaged-" + Today();
    std::string target = base;
    // The second damaged file of one day gets the ending -2, the next -3, so an earlier copy is
    // not overwritten.
    for (int n = 2; access(target.c_str(), F_OK) == 0; ++n)
        target = base + "-" + std::to_string(n);
    if (rename(m_path.c_str(), target.c_str()) != 0) {
        unlink(m_path.c_str());
    } else {
        // The log goes along under the matching name, since pages committed to it may not be in
        // the main file yet.
        rename((m_path + "-wal").c_str(), (target + "-wal").c_str());
    }
    // A log or shared-memory file left under the old name would be taken for part of the new
    // database.
    unlink((m_path + "-wal").c_str());
    unlink((m_path + "-shm").c_str());
    m_notice = "The history file was damaged. It was moved aside to " + target +
               " and a new one was started.";
}

void HistoryStore::Close()
{
    if (m_db == nullptr)
        return;
    // Removing the row marks a clean end. A failure is ignored: the row then stays, and a later
    // writer that finds this process gone checks the file.
    if (m_session) {
        int code = SQLITE_OK;
        sqlite3_stmt* remove = Prepare(m_db, "DELETE FROM sessions WHERE id = ?1", code);
        if (code == SQLITE_OK) {
            sqlite3_bind_int64(remove, 1, m_sessionId);
            sqlite3_step(remove);
        }
        sqlite3_finalize(remove);
        m_session = false;
    }
    m_statements.reset();
    // Row ids and states belong to the file just closed; kept, they would point at rows that a new
    // file does not have.
    m_cache = Cache{};
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Closing is what switches the store off, since the public calls do nothing while m_db is null. A
// notice already waiting is kept, so the first cause is not covered by what follows from it.
void HistoryStore::Disable(const std::string& why)
{
    Close();
    if (m_notice.empty() && !m_noticeGiven)
        m_notice = m_mode == Mode::ReadOnly ? "History cannot be read: " + why + "."
                                            : "History is not kept: " + why + ".";
}

// Call it with no transaction left open. It may close the connection or put another in its place,
// so the caller must return at once and not touch a statement it still holds. `what` names the
// action in the notice, as in "writing", the path and "failed".
void HistoryStore::Failed(int code, const char* what)
{
    if (IsBusy(code))
        return; // another program held the file past the timeout: the next look writes
    if (IsDamage(code) && m_mode == Mode::ReadWrite) {
        MoveAside();
        const std::string notice = m_notice;
        Open();
        if (m_notice.empty())
            m_notice = notice;
        return;
    }
    Disable(std::string(what) + " " + m_path + " failed (" + sqlite3_errstr(code) + ")");
}

// On false no transaction is open and Failed has already dealt with the error, so callers just
// return.
bool HistoryStore::Begin()
{
    const int code = StepDone(m_statements->begin);
    if (code != SQLITE_OK) {
        Failed(code, "opening");
        return false;
    }
    return true;
}

bool HistoryStore::Commit()
{
    const int code = StepDone(m_statements->commit);
    if (code != SQLITE_OK) {
        // A commit that fails as busy leaves the transaction open, so it is ended before Failed
        // decides what to do.
        Rollback();
        Failed(code, "writing");
        return false;
    }
    if (m_walPages > kWalPagesLimit)
        Checkpoint();
    return true;
}

void HistoryStore::Checkpoint()
{
    if (m_db == nullptr || m_mode != Mode::ReadWrite || m_walPages == 0)
        return;
    // The pages in the log and those already copied into the main file. If they are equal the log
    // is folded whole and the count returns to 0; otherwise the count stays and a later call tries
    // again.
    int logged = 0;
    int folded = 0;
    // Passive: it never waits for readers; what they hold back is folded next time.
    if (sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &folded) ==
            SQLITE_OK &&
        logged == folded)
        m_walPages = 0;
}

void HistoryStore::Rollback()
{
    // Autocommit is off while a transaction is open. The test makes this call harmless after
    // SQLite has rolled back by itself, as it does on some errors, and after the connection was
    // closed.
    if (m_db != nullptr && sqlite3_get_autocommit(m_db) == 0)
        StepDone(m_statements->rollback);
}

// When `create` is false, no value means that the user was not found. When it is true, no value
// means that the insert failed, and the transaction has then already been rolled back.
std::optional<std::int64_t> HistoryStore::AccountId(const std::string& user, bool create)
{
    sqlite3_stmt* find = m_statements->findAccount;
    BindText(find, 1, user);
    int code = sqlite3_step(find);
    std::optional<std::int64_t> id;
    if (code == SQLITE_ROW)
        id = sqlite3_column_int64(find, 0);
    sqlite3_reset(find);
    sqlite3_clear_bindings(find);
    if (id || !create)
        return id;
    BindText(m_statements->addAccount, 1, user);
    code = StepDone(m_statements->addAccount);
    if (code != SQLITE_OK) {
        Rollback();
        Failed(code, "writing");
        return std::nullopt;
    }
    return sqlite3_last_insert_rowid(m_db);
}

// Fills the cache for one account with its listed snipes, plus those of the look that are stored
// as gone; without these a snipe that came back would have no earlier state to compare with. It
// runs inside the write transaction, so no other program can write between the version read here
// and the commit.
bool HistoryStore::LoadStates(std::int64_t account, const ListingLook* look)
{
    // data_version changes when another connection has committed, not when this one has, so the
    // store's own writes leave the cache valid.
    int code = sqlite3_step(m_statements->dataVersion);
    const std::int64_t version =
        code == SQLITE_ROW ? sqlite3_column_int64(m_statements->dataVersion, 0) : -1;
    sqlite3_reset(m_statements->dataVersion);
    code = code == SQLITE_ROW ? SQLITE_OK : code;
    Cache& cache = m_cache;
    const auto read = [&](sqlite3_stmt* statement) {
        int result = SQLITE_OK;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            std::int64_t id = 0;
            SnipeState state = ReadState(statement, 0, id);
            cache.ids[state.itemId] = id;
            std::string item = state.itemId;
            cache.states.insert_or_assign(std::move(item), std::move(state));
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return result == SQLITE_DONE ? SQLITE_OK : result;
    };
    if (code == SQLITE_OK && (cache.account != account || cache.dataVersion != version)) {
        // Another program wrote since, or another account: read the listed snipes afresh.
        cache = Cache{};
        sqlite3_bind_int64(m_statements->listed, 1, account);
        code = read(m_statements->listed);
    }
    // Snipes that left the list may come back.
    for (std::size_t i = 0; look != nullptr && code == SQLITE_OK && i < look->rows.size(); ++i) {
        const std::string& item = look->rows[i].itemId;
        if (item.empty() || cache.states.count(item) != 0)
            continue;
        // An item found in neither the cache nor the file is new; it enters the cache in Record,
        // once it is stored.
        sqlite3_bind_int64(m_statements->byItem, 1, account);
        BindText(m_statements->byItem, 2, item);
        code = read(m_statements->byItem);
    }
    if (code != SQLITE_OK) {
        // Some rows may have been read already; dropping them makes the next look start afresh
        // instead of trusting half a list.
        m_cache = Cache{};
        Rollback();
        Failed(code, "reading");
        return false;
    }
    // Set last, because a cache replaced above starts without them, and a failed read must not
    // leave it marked as current.
    cache.account = account;
    cache.dataVersion = version;
    return true;
}

// Ends the transaction that the caller began. The cached states take over the changes after the
// commit, but Apply has by then put new row ids into the cache. A failure therefore drops the
// whole cache: an id from an insert that was rolled back would send the next update to a row that
// does not exist.
bool HistoryStore::Record(std::int64_t account, HistoryStep step, std::int64_t now)
{
    if (!Apply(account, step, now, m_cache.ids) || !Commit()) {
        m_cache = Cache{};
        return false;
    }
    for (SnipeState& state : step.changed) {
        std::string item = state.itemId;
        m_cache.states.insert_or_assign(std::move(item), std::move(state));
    }
    return true;
}

bool HistoryStore::Apply(std::int64_t account, const HistoryStep& step, std::int64_t now,
                         std::unordered_map<std::string, std::int64_t>& ids)
{
    int code = SQLITE_OK;
    for (const SnipeState& state : step.changed) {
        // A snipe already stored is updated by its row id; only a new one is inserted.
        const auto known = ids.find(state.itemId);
        sqlite3_stmt* write = known != ids.end() ? m_statements->update : m_statements->upsert;
        if (known != ids.end()) {
            sqlite3_bind_int64(write, 1, known->second);
        } else {
            sqlite3_bind_int64(write, 1, account);
            BindText(write, 2, state.itemId);
        }
        BindText(write, 3, state.title);
        BindText(write, 4, state.group);
        BindText(write, 5, state.maxBid);
        BindText(write, 6, state.offsets);
        BindText(write, 7, state.comment);
        BindText(write, 8, state.statusMain);
        BindText(write, 9, state.statusMirror);
        sqlite3_bind_int64(write, 10, state.endTime);
        BindText(write, 11, state.price);
        sqlite3_bind_int64(write, 12, state.priceAt);
        BindText(write, 13, state.serviceBid);
        sqlite3_bind_int64(write, 14, state.serviceBidAt);
        sqlite3_bind_int64(write, 15, state.firstSeen);
        sqlite3_bind_int64(write, 16, GoneNumber(state.gone));
        sqlite3_bind_int64(write, 17, state.goneAt);
        // Without a decision parameters 18 to 20 stay NULL, so an outcome stored earlier is
        // cleared when the state no longer yields one. The decision has to live until the
        // statement is reset, because its reason may be bound in place.
        std::optional<OutcomeDecision> decided = DecideOutcome(state, now);
        if (decided) {
            const std::string_view token = OutcomeToken(decided->outcome);
            sqlite3_bind_text(write, 18, token.data(), static_cast<int>(token.size()),
                              SQLITE_STATIC);
            BindText(write, 19, decided->reason);
            sqlite3_bind_int64(write, 20, now);
        }
        code = sqlite3_step(write);
        // The upsert answers with the row id, which the events below need; a second step then
        // brings it to SQLITE_DONE. The update returns no row and is done after the first step.
        if (code == SQLITE_ROW) {
            ids[state.itemId] = sqlite3_column_int64(write, 0);
            code = sqlite3_step(write);
        }
        sqlite3_reset(write);
        sqlite3_clear_bindings(write);
        if (code != SQLITE_DONE)
            break;
        code = SQLITE_OK;
    }
    sqlite3_stmt* add = m_statements->addEvent;
    for (std::size_t i = 0; code == SQLITE_OK && i < step.events.size(); ++i) {
        const TimelineEvent& event = step.events[i];
        // The id comes from the cache or from the loop above, so an event's snipe must be stored
        // already or be among the changed ones of this step.
        sqlite3_bind_int64(add, 1, ids[event.itemId]);
        sqlite3_bind_int64(add, 2, event.at);
        const std::string_view kind = EventToken(event.kind);
        sqlite3_bind_text(add, 3, kind.data(), static_cast<int>(kind.size()), SQLITE_STATIC);
        BindText(add, 4, event.detail);
        code = StepDone(add);
    }
    if (code != SQLITE_OK) {
        Rollback();
        Failed(code, "writing");
        return false;
    }
    return true;
}

bool HistoryStore::RecordListing(const std::string& user, const ListingLook& look)
{
    // Begin stands last in the test, so a store that cannot write does not try to open a
    // transaction.
    if (m_db == nullptr || m_mode != Mode::ReadWrite || !Begin())
        return false;
    const std::optional<std::int64_t> account = AccountId(user, true);
    if (!account)
        return false;
    // AccountId and LoadStates roll back themselves when they fail, so nothing is left to undo
    // here.
    if (!LoadStates(*account, &look))
        return false;
    // The outcome is decided by the service's clock, not by that of this computer.
    return Record(*account, DiffListing(m_cache.states, look), look.serviceNow);
}

bool HistoryStore::RecordPrices(const std::string& user, const std::vector<PriceReading>& readings,
                                std::int64_t at)
{
    // Without readings no transaction is begun, and so there is no wait for the write lock.
    if (m_db == nullptr || m_mode != Mode::ReadWrite || readings.empty() || !Begin())
        return false;
    const std::optional<std::int64_t> account = AccountId(user, true);
    if (!account)
        return false;
    if (!LoadStates(*account, nullptr))
        return false;
    return Record(*account, DiffPrices(m_cache.states, readings, at), at);
}

std::optional<std::int64_t> HistoryStore::Prune(std::int64_t cutoff)
{
    // The rows are deleted without the cache knowing, and the store's own commit does not change
    // data_version, so LoadStates would not notice. The cache has to be dropped by hand.
    m_cache = Cache{};
    if (m_db == nullptr || m_mode != Mode::ReadWrite || !Begin())
        return std::nullopt;
    // Snipes still listed keep their whole timeline, however old.
    const char* const kOld =
        "(outcome IS NOT NULL AND end_time < ?1) OR (gone <> 0 AND gone_at < ?1)";
    // Both deletes use the same condition, so a snipe and its events go together. A time equal to
    // the cutoff is kept.
    int code = SQLITE_OK;
    sqlite3_stmt* events = Prepare(
        m_db,
        std::string("DELETE FROM events WHERE snipe IN (SELECT id FROM snipes WHERE ") + kOld + ")",
        code);
    sqlite3_stmt* snipes =
        code == SQLITE_OK ? Prepare(m_db, std::string("DELETE FROM snipes WHERE ") + kOld, code)
                          : nullptr;
    std::int64_t forgotten = 0;
    if (code == SQLITE_OK) {
        // The events go first, because their subquery needs the snipe rows that the second delete
        // removes.
        sqlite3_bind_int64(events, 1, cutoff);
        code = StepDone(events);
    }
    if (code == SQLITE_OK) {
        sqlite3_bind_int64(snipes, 1, cutoff);
        code = StepDone(snipes);
        // This counts the rows of the latest delete alone, so the result is a number of snipes,
        // not of events.
        forgotten = sqlite3_changes64(m_db);
    }
    sqlite3_finalize(events);
    sqlite3_finalize(snipes);
    if (code != SQLITE_OK) {
        Rollback();
        Failed(code, "pruning");
        return std::nullopt;
    }
    if (!Commit())
        return std::nullopt;
    return forgotten;
}

bool HistoryStore::Clear()
{
    m_cache = Cache{};
    if (m_db == nullptr || m_mode != Mode::ReadWrite || !Begin())
        return false;
    // Rows that refer to others go before those they refer to. The sessions table is left out,
    // because it holds the row of this open store and of other running writers.
    int code = RunScript(m_db, "DELETE FROM events; DELETE FROM snipes; DELETE FROM accounts;");
    if (code != SQLITE_OK) {
        Rollback();
        Failed(code, "clearing");
        return false;
    }
    // The commit has to come before the rebuild below, since VACUUM cannot run inside a
    // transaction.
    if (!Commit())
        return false;
    // The deleted rows' bytes stay in free pages until the file is rebuilt; the WAL goes too.
    code = RunScript(m_db, "VACUUM; PRAGMA wal_checkpoint(TRUNCATE);");
    // The rows are already deleted by now, so another program holding the file during the rebuild
    // does not turn the result into a failure.
    return code == SQLITE_OK || IsBusy(code);
}

bool HistoryStore::ReadyToRead()
{
    if (m_db == nullptr)
        return false;
    // A writer has had its statements since Migrate.
    if (m_statements != nullptr)
        return true;
    // Read-only: the statements are made on first use, over the schema as it is; a file that
    // no writer has filled yet has no tables and reads as an empty history.
    m_statements = std::make_unique<Statements>();
    // The half-filled object is dropped, so the next call tries again: a reader opened early can
    // read the tables once a writer has made them.
    if (m_statements->PrepareAll(m_db, false) != SQLITE_OK) {
        m_statements.reset();
        return false;
    }
    return true;
}

// Returns the stored snipes of a user, including those that left the list. It reads the file and
// not the cache, which may hold another account. An unknown user gives an empty map.
SnipeStates HistoryStore::States(const std::string& user)
{
    SnipeStates states;
    if (!ReadyToRead())
        return states;
    const std::optional<std::int64_t> account = AccountId(user, false);
    if (!account)
        return states;
    sqlite3_stmt* all = m_statements->all;
    sqlite3_bind_int64(all, 1, *account);
    while (sqlite3_step(all) == SQLITE_ROW) {
        std::int64_t id = 0;
        SnipeState state = ReadState(all, 0, id);
        std::string item = state.itemId;
        states.emplace(std::move(item), std::move(state));
    }
    sqlite3_reset(all);
    sqlite3_clear_bindings(all);
    return states;
}

std::vector<FinishedSnipe> HistoryStore::Finished(const HistoryQuery& query)
{
    std::vector<FinishedSnipe> found;
    if (!ReadyToRead())
        return found;
    // Filters that are not given stay unbound. Texts bound in place belong to `query`, which
    // outlives the loop.
    sqlite3_stmt* s = m_statements->finished;
    if (query.user)
        BindText(s, 1, *query.user);
    if (query.endedFrom)
        sqlite3_bind_int64(s, 2, *query.endedFrom);
    if (query.outcome) {
        const std::string_view token = OutcomeToken(*query.outcome);
        sqlite3_bind_text(s, 3, token.data(), static_cast<int>(token.size()), SQLITE_STATIC);
    }
    if (query.itemId)
        BindText(s, 4, *query.itemId);
    // One read transaction, so that a writer in between cannot mix two states.
    StepDone(m_statements->begin);
    while (sqlite3_step(s) == SQLITE_ROW) {
        FinishedSnipe snipe;
        snipe.user = ColumnText(s, 0);
        const std::int64_t decidedAt = sqlite3_column_int64(s, 1);
        std::int64_t id = 0;
        snipe.state = ReadState(s, 2, id);
        // The stored outcome selects the rows, but the decision is worked out again from the
        // stored state, with the time used when the row was last written with an outcome. A row
        // that yields no decision is passed over.
        const std::optional<OutcomeDecision> decided = DecideOutcome(snipe.state, decidedAt);
        if (!decided)
            continue;
        snipe.decision = *decided;
        if (query.withEvents) {
            // A separate statement, so it can run while the outer one is in the middle of its
            // rows; it is reset after use for the next snipe.
            sqlite3_stmt* e = m_statements->events;
            sqlite3_bind_int64(e, 1, id);
            while (sqlite3_step(e) == SQLITE_ROW) {
                const std::optional<EventKind> kind = EventFromToken(ColumnText(e, 1));
                // An event whose kind this program does not know is left out, and the rest of the
                // timeline is kept.
                if (kind)
                    snipe.events.push_back(
                        {snipe.state.itemId, sqlite3_column_int64(e, 0), *kind, ColumnText(e, 2)});
            }
            sqlite3_reset(e);
            sqlite3_clear_bindings(e);
        }
        found.push_back(std::move(snipe));
    }
    sqlite3_reset(s);
    // Without this the filters of one query would still apply to the next one that does not set
    // them.
    sqlite3_clear_bindings(s);
    StepDone(m_statements->commit);
    return found;
}

} // namespace tzm::history
