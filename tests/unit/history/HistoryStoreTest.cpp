/*
 * Runs HistoryStore against real SQLite files in a temporary folder: what it writes, how it
 * decides outcomes, and how it copes with old, newer, damaged, unwritable, shared and abandoned
 * files. Tests feed it listings and prices through RecordListing and RecordPrices, then read back
 * through States and Finished, or through RawFile, a separate connection that sees only what is
 * committed. Many tests depend on when a store is destroyed, since that closes its connection; the
 * inner scopes are there for that and must not be flattened.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "history/HistoryStore.h"

namespace tzm::history
{
namespace
{

constexpr std::int64_t kNow = 1'800'000'000;

// Ends 600 seconds after kNow, so a listing stamped kNow + 700 shows the snipe after its end and
// one at kNow + 100 before it. The byte \xE9 is not valid UTF-8 by itself, which makes the title a
// test of whether text survives storage unchanged.
ListedSnipe Row(const std::string& item, const std::string& maxBid = "40.00")
{
    ListedSnipe row;
    row.itemId = item;
    row.title = "Title \xE9 " + item; // Latin-1
    row.group = "Not grouped";
    row.highBid = "10.00";
    row.maxBid = maxBid;
    row.offset = "8";
    row.statusMain = "SCHEDULED";
    row.statusMirror = "N/A";
    row.endTime = static_cast<std::int32_t>(kNow + 600);
    return row;
}

// The completeness flag keeps its default, under which a snipe missing from the rows counts as
// gone. An empty list of rows therefore removes what the account had listed.
ListingLook Look(std::vector<ListedSnipe> rows, std::int64_t at)
{
    ListingLook look;
    look.rows = std::move(rows);
    look.serviceNow = at;
    return look;
}

// A second, plain connection for what the store does not tell.
class RawFile
{
public:
    explicit RawFile(const std::string& path)
    {
        // Opened without the create flag, so a wrong path fails here instead of leaving an empty
        // database behind.
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // Waits up to ten seconds for a lock held by a store, rather than failing at once as busy.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~RawFile() { sqlite3_close_v2(m_db); }
    // Gives the first column of the first row. An error, no row and NULL all give an empty string,
    // so checks for a count compare with "0", which a failed query cannot match.
    std::string Text(const std::string& sql)
    {
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0) != nullptr)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    }
    void Run(const std::string& sql)
    {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        // Freeing a null pointer does nothing, so the successful case needs no branch.
        sqlite3_free(error);
    }

private:
    sqlite3* m_db = nullptr;
};

// Every test gets its own temporary folder, so no history carries over. The folder is a member and
// outlives the stores local to a test body, which close their files before it is removed.
class HistoryStoreTest : public ::testing::Test
{
protected:
    // Two levels below the temporary folder, neither of which exists at first, so opening a store
    // also tests that it makes its folders.
    std::string Folder() const { return m_temp.path().toStdString() + "/data/tovak-manager"; }
    std::string Path() const { return Folder() + "/history.sqlite"; }
    QTemporaryDir m_temp;
};

mode_t ModeOf(const std::string& path)
{
    struct stat info {
    };
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // Keeps the permission bits only; st_mode also holds the file type, which would spoil a
    // comparison with 0600.
    return info.st_mode & 0777;
}

TEST_F(HistoryStoreTest, NewFileIsPrivateWalAndVersioned)
{
    HistoryStore store(Path());
    ASSERT_TRUE(store.available()) << store.TakeNotice();
    EXPECT_EQ(store.TakeNotice(), "");
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    EXPECT_EQ(ModeOf(Path()), 0600u);
    ASSERT_TRUE(store.RecordListing("anna", Look({Row("1")}, kNow)));
    // Checked after a write and while the store is open, because SQLite makes the log on demand
    // and normally removes it when the last connection closes. It holds the same private data as
    // the main file.
    EXPECT_EQ(ModeOf(Path() + "-wal"), 0600u);
    RawFile raw(Path());
    EXPECT_EQ(raw.Text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.Text("PRAGMA user_version"), std::to_string(HistoryStore::SchemaVersion()));
    EXPECT_FALSE(store.checkedAfterUncleanEnd());
}

TEST_F(HistoryStoreTest, KeepsTimelinesAndOutcomesPerAccount)
{
    {
        HistoryStore store(Path());
        ASSERT_TRUE(store.RecordListing("anna", Look({Row("1"), Row("2", "46.77")}, kNow)));
        ASSERT_TRUE(store.RecordPrices("anna", {{"1", "US $35.00"}, {"2", "US $30.00"}}, kNow + 5));
        // The last prices before the end at kNow + 600 decide the outcomes: "1" reached 41.00,
        // over its max of 40.00, while "2" stood at 37.00, under its max of 46.77.
        ASSERT_TRUE(
            store.RecordPrices("anna", {{"1", "US $41.00"}, {"2", "US $37.00"}}, kNow + 590));
        // The same item for another account: nothing of it shows in anna's.
        ASSERT_TRUE(store.RecordListing("bert", Look({Row("1", "99.00")}, kNow)));
        std::vector<ListedSnipe> ended = {Row("1"), Row("2", "46.77")};
        ended[0].statusMain = "OUTBID";
        ended[1].statusMain = "OUTBID";
        // Both are reported outbid after their end. For "1" the price explains that, so it is
        // lost; for "2" it does not, so it is suspicious.
        ASSERT_TRUE(store.RecordListing("anna", Look(ended, kNow + 700)));
        // A listing that names no snipe of bert's: bert's snipe was deleted before its end.
        ASSERT_TRUE(store.RecordListing("bert", Look({}, kNow + 100)));
    }
    // The writing store is closed by now, so everything read here comes from the file and not from
    // what a store remembers.
    HistoryStore reader(Path(), HistoryStore::Mode::ReadOnly);
    ASSERT_TRUE(reader.available()) << reader.TakeNotice();
    HistoryQuery query;
    query.user = "anna";
    query.withEvents = true;
    const std::vector<FinishedSnipe> anna = reader.Finished(query);
    ASSERT_EQ(anna.size(), 2u);
    EXPECT_EQ(anna[0].state.itemId, "1");
    EXPECT_EQ(anna[0].state.title, "Title \xE9 1");
    EXPECT_EQ(OutcomeToken(anna[0].decision.outcome), "lost");
    EXPECT_EQ(anna[0].decision.reason, "ended at 41.00, above your max of 40.00");
    EXPECT_EQ(anna[0].decision.currency, "USD");
    EXPECT_EQ(OutcomeToken(anna[1].decision.outcome), "suspicious");
    // Times are shown relative to kNow: two price changes, then the status change seen 100 seconds
    // after the end.
    std::vector<std::string> kinds;
    for (const TimelineEvent& event : anna[1].events)
        kinds.push_back(std::string(EventToken(event.kind)) + "@" +
                        std::to_string(event.at - kNow));
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"listed@0", "price@5", "price@590", "status-main@700"}));

    query.user = "bert";
    const std::vector<FinishedSnipe> bert = reader.Finished(query);
    ASSERT_EQ(bert.size(), 1u);
    EXPECT_EQ(bert[0].state.maxBid, "99.00");
    EXPECT_EQ(OutcomeToken(bert[0].decision.outcome), "deleted");
    ASSERT_EQ(bert[0].events.size(), 2u);
    EXPECT_EQ(bert[0].events[1].kind, EventKind::Gone);

    // Filters combine, and one that is unset does not restrict. Without a user the query covers
    // both accounts, which the item filter further down shows by finding "1" twice.
    query.user.reset();
    query.outcome = Outcome::Suspicious;
    EXPECT_EQ(reader.Finished(query).size(), 1u);
    query.outcome.reset();
    // One second past the end time that all three snipes share, so nothing is left.
    query.endedFrom = kNow + 601;
    EXPECT_TRUE(reader.Finished(query).empty());
    query.endedFrom.reset();
    query.itemId = "1";
    EXPECT_EQ(reader.Finished(query).size(), 2u);
}

// A listing's commit leaves the log as it is (the fold costs the worker more than the listing
// itself); Checkpoint() folds it, and a log grown past its bound is folded at the commit.
TEST_F(HistoryStoreTest, CommitsLeaveTheLogToCheckpointUpToABound)
{
    // A missing file gives -1, so it cannot be mistaken for an empty one.
    const auto size = [](const std::string& path) {
        struct stat info {
        };
        return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    };
    const auto listing = [](char fill) {
        std::vector<ListedSnipe> rows;
        // 4095 comments of 1500 bytes come to about 6 MB before page overhead, in a single
        // transaction.
        for (int i = 0; i < 4095; ++i) {
            rows.push_back(Row(std::to_string(1000 + i)));
            rows.back().comment = std::string(1500, fill);
        }
        ListingLook look = Look(rows, kNow);
        // Without it the comments would count as unread, and the second listing would change
        // nothing.
        look.commentsRead = true;
        return look;
    };
    HistoryStore store(Path());
    ASSERT_TRUE(store.available()) << store.TakeNotice();
    const long long empty = size(Path());
    // About 8 MB: past SQLite's own automatic bound (4 MB), within ours (16 MB).
    ASSERT_TRUE(store.RecordListing("anna", listing('a')));
    // The main file has not grown at all, so the data sits in the log alone: the commit did not
    // fold it even past SQLite's usual bound.
    EXPECT_EQ(size(Path()), empty);
    EXPECT_GT(size(Path() + "-wal"), 4'000'000);
    store.Checkpoint();
    const long long folded = size(Path());
    EXPECT_GT(folded, 4'000'000);
    // Every comment changes: some 24 MB more in the log, past the bound, so the commit folds.
    ASSERT_TRUE(store.RecordListing("anna", listing('b')));
    // Each event holds the old and the new comment, about 3000 bytes, so the events alone add some
    // 12 MB. Growth of the main file without a call to Checkpoint shows that the commit folded the
    // log.
    EXPECT_GT(size(Path()), folded + 8'000'000);
    EXPECT_EQ(store.States("anna").at("1000").comment, std::string(1500, 'b'));
}

// A store keeps what it last wrote, to diff the next listing without reading it back; what
// another connection wrote in between counts.
TEST_F(HistoryStoreTest, ListingsDiffAgainstWhatAnotherWriterStoredMeanwhile)
{
    HistoryStore first(Path());
    HistoryStore second(Path());
    ASSERT_TRUE(first.RecordListing("anna", Look({Row("1", "40.00"), Row("2")}, kNow)));
    ASSERT_TRUE(second.RecordListing("anna", Look({Row("1", "45.00"), Row("2")}, kNow + 10)));
    // If the first store compared with its own last write, 40.00, it would log the change to 45.00
    // a second time at 20. Nothing appears at 20 in the expected text, so it noticed the other
    // connection's write.
    ASSERT_TRUE(first.RecordListing("anna", Look({Row("1", "45.00"), Row("2")}, kNow + 20)));
    ASSERT_TRUE(first.RecordListing("anna", Look({Row("1", "50.00"), Row("2")}, kNow + 30)));
    // The other writer's snipe left the list meanwhile: no price is kept for it.
    ASSERT_TRUE(second.RecordListing("anna", Look({Row("1", "50.00")}, kNow + 40)));
    // To the first store "2" was still listed at its last write. Only a fresh look at the file
    // shows it gone and has its price dropped while the one for "1" is kept.
    ASSERT_TRUE(first.RecordPrices("anna", {{"1", "US $20.00"}, {"2", "US $21.00"}}, kNow + 50));
    RawFile raw(Path());
    EXPECT_EQ(raw.Text("SELECT group_concat((e.at - " + std::to_string(kNow) +
                       ") || ' ' || e.kind || ' ' || e.detail, '; ') FROM events e JOIN snipes s"
                       " ON s.id = e.snipe WHERE s.item = '1' AND e.kind <> 'listed'"),
              "10 max-bid from \"40.00\" to \"45.00\"; 30 max-bid from \"45.00\" to \"50.00\"; "
              "50 price US $20.00");
    EXPECT_EQ(raw.Text("SELECT count(*) FROM events e JOIN snipes s ON s.id = e.snipe"
                       " WHERE s.item = '2' AND e.kind = 'price'"),
              "0");
    EXPECT_EQ(second.States("anna").at("1").maxBid, "50.00");
}

TEST_F(HistoryStoreTest, PruneForgetsWhatFinishedBeforeTheCutoffAndClearForgetsAll)
{
    constexpr std::int64_t kDay = 86400;
    HistoryStore store(Path());
    ASSERT_TRUE(store.available()) << store.TakeNotice();
    std::vector<ListedSnipe> rows = {Row("old"), Row("new"), Row("live")};
    // Three end times spread the finishes out: "old" after ten minutes, "new" after 400 days,
    // "live" after 800. The last listing comes on day 401, so "live" is never seen past its end.
    rows[1].endTime = kNow + 400 * kDay;
    rows[2].endTime = kNow + 800 * kDay;
    ASSERT_TRUE(store.RecordListing("anna", Look(rows, kNow)));
    rows[0].statusMain = "WON";
    ASSERT_TRUE(store.RecordListing("anna", Look(rows, kNow + 700)));
    rows[1].statusMain = "OUTBID";
    ASSERT_TRUE(store.RecordListing("anna", Look(rows, kNow + 401 * kDay)));
    // bert's snipe left the list long ago, before its end.
    ASSERT_TRUE(store.RecordListing("bert", Look({Row("b")}, kNow)));
    ASSERT_TRUE(store.RecordListing("bert", Look({}, kNow + 100)));

    struct Case {
        std::int64_t cutoff;
        std::int64_t forgotten;
        std::vector<std::string> left; // finished, of every account
    };
    // The cases run in order on the same store, each starting from what the one before left, so
    // the third repeats the second to show that pruning twice removes nothing more.
    const Case cases[] = {
        {kNow, 0, {"old", "b", "new"}},  // nothing finished before it
        {kNow + 100 * kDay, 2, {"new"}}, // the old win and bert's deleted snipe
        {kNow + 100 * kDay, 0, {"new"}}, // again: nothing more
        {kNow + 900 * kDay, 1, {}},      // the live snipe stays, however old
    };
    RawFile raw(Path());
    for (const Case& c : cases) {
        EXPECT_EQ(store.Prune(c.cutoff), std::optional<std::int64_t>(c.forgotten)) << c.cutoff;
        std::vector<std::string> left;
        for (const FinishedSnipe& snipe : store.Finished({}))
            left.push_back(snipe.state.itemId);
        EXPECT_EQ(left, c.left) << c.cutoff;
        // Events must go together with their snipe; any left behind would point at an id that no
        // longer exists.
        EXPECT_EQ(
            raw.Text("SELECT count(*) FROM events WHERE snipe NOT IN (SELECT id FROM snipes)"),
            "0");
    }
    // Its end on day 800 lies before the last cutoff on day 900, but no outcome was ever decided,
    // and only finished snipes are forgotten. Its own events stay too.
    EXPECT_EQ(raw.Text("SELECT group_concat(item) FROM snipes"), "live");
    EXPECT_NE(raw.Text("SELECT count(*) FROM events"), "0");

    ASSERT_TRUE(store.Clear());
    // The three counts are joined as text, so "000" means that each table is empty, the accounts
    // included.
    EXPECT_EQ(raw.Text("SELECT count(*) FROM snipes") + raw.Text("SELECT count(*) FROM events") +
                  raw.Text("SELECT count(*) FROM accounts"),
              "000");
    EXPECT_TRUE(store.States("anna").empty());
    // The file keeps working after it.
    ASSERT_TRUE(store.RecordListing("anna", Look({Row("again")}, kNow)));
    // The account row was deleted as well, so this listing has to create it again.
    EXPECT_EQ(store.States("anna").size(), 1u);
}

// The first schema, as the first release wrote it.
constexpr const char* kVersion1 =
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
    "CREATE TABLE sessions(id INTEGER PRIMARY KEY, pid INTEGER NOT NULL, started INTEGER NOT NULL);"
    "INSERT INTO accounts VALUES(1, 'anna');"
    "INSERT INTO snipes VALUES(1, 1, '5', 'Old', 'Not grouped', '20.00', '8', '', 'WON', 'N/A',"
    " 1000, '15.00', 900, '', 0, 800, 0, 0, 'won', 'r', 1100);"
    "PRAGMA user_version=1;";

// The old schema lacks the snipes_finished index and holds one won snipe whose stored reason is
// just "r". Opening the file must bring it to version 2 without losing that snipe, while a version
// above the known one must stop the store from touching anything.
TEST_F(HistoryStoreTest, MigratesForwardAndLeavesNewerFilesAlone)
{
    // Made by hand because SQLite creates a missing database file but not the folders above it.
    ASSERT_EQ(mkdir((m_temp.path().toStdString() + "/data").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, kVersion1, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    {
        HistoryStore store(Path());
        ASSERT_TRUE(store.available()) << store.TakeNotice();
        const std::vector<FinishedSnipe> kept = store.Finished({});
        ASSERT_EQ(kept.size(), 1u);
        // Not the stored "r" but a reason worked out from the row's own values: max 20.00 less
        // price 15.00 gives 5.00 saved.
        EXPECT_EQ(kept[0].decision.reason, "won at 15.00 with your max of 20.00: saved 5.00");
        EXPECT_TRUE(store.RecordListing("anna", Look({Row("6")}, kNow)));
    }
    RawFile raw(Path());
    EXPECT_EQ(raw.Text("PRAGMA user_version"), "2");
    EXPECT_EQ(raw.Text("SELECT name FROM sqlite_schema WHERE name = 'snipes_finished'"),
              "snipes_finished");

    // Stands in for a file written by a later schema. The tables are still readable, so it is the
    // number alone that makes the store refuse.
    raw.Run("PRAGMA user_version=99");
    HistoryStore newer(Path());
    EXPECT_FALSE(newer.available());
    const std::string notice = newer.TakeNotice();
    EXPECT_NE(notice.find("newer version (schema 99"), std::string::npos) << notice;
    EXPECT_EQ(newer.TakeNotice(), "") << "one message";
    EXPECT_FALSE(newer.RecordListing("anna", Look({Row("7")}, kNow)));
    EXPECT_EQ(raw.Text("PRAGMA user_version"), "99");
    // The migrated snipe and "6"; the refused "7" was not written.
    EXPECT_EQ(raw.Text("SELECT count(*) FROM snipes"), "2");
}

TEST_F(HistoryStoreTest, DamagedFileIsMovedAsideAndANewOneStarted)
{
    {
        HistoryStore store(Path());
        ASSERT_TRUE(store.RecordListing("anna", Look({Row("1")}, kNow)));
    }
    // Its header and first pages overwritten.
    {
        // Opening for both reading and writing keeps the file's length and overwrites in place;
        // output mode alone would truncate it to nothing first.
        std::fstream file(Path(), std::ios::in | std::ios::out | std::ios::binary);
        const std::string junk(8192, 'x');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    HistoryStore store(Path());
    // Damage does not turn history off: the store is usable at once, on a new file, and tells
    // about it in a single notice.
    ASSERT_TRUE(store.available());
    const std::string notice = store.TakeNotice();
    const std::string moved = Path() + ".damaged-";
    EXPECT_NE(notice.find("The history file was damaged. It was moved aside to " + moved),
              std::string::npos)
        << notice;
    EXPECT_EQ(store.TakeNotice(), "");
    const std::size_t at = notice.find(moved);
    // The rest of the moved file's name is not known beforehand, so the path is cut out of the
    // notice, up to the next space.
    const std::string aside = notice.substr(at, notice.find(' ', at) - at);
    std::ifstream kept(aside, std::ios::binary);
    std::string head(5, '\0');
    kept.read(head.data(), 5);
    // The junk bytes are found in the moved file, so it is the damaged one itself, kept and not
    // deleted.
    EXPECT_EQ(head, "xxxxx") << aside;
    EXPECT_TRUE(store.RecordListing("anna", Look({Row("2")}, kNow)));
    EXPECT_EQ(store.States("anna").count("2"), 1u);
    EXPECT_EQ(store.States("anna").count("1"), 0u);
}

TEST_F(HistoryStoreTest, UnwritableFolderLeavesHistoryOffWithOneMessage)
{
    // A folder that cannot be made: under a file (a root test run passes any permission bits).
    const std::string file = m_temp.path().toStdString() + "/plain";
    // The temporary stream closes at the end of the statement, so the plain file exists before the
    // store tries to make a folder beneath it.
    std::ofstream(file) << "x";
    HistoryStore store(file + "/tovak-manager/history.sqlite");
    EXPECT_FALSE(store.available());
    const std::string notice = store.TakeNotice();
    EXPECT_EQ(notice.rfind("History is not kept: the folder ", 0), 0u) << notice;
    EXPECT_EQ(store.TakeNotice(), "");
    // With history off, calls fail quietly: writes return false, reads come back empty, and no
    // further notice is raised, so a caller can go on without checking first.
    EXPECT_FALSE(store.RecordListing("anna", Look({Row("1")}, kNow)));
    EXPECT_FALSE(store.RecordPrices("anna", {{"1", "5.00"}}, kNow));
    EXPECT_TRUE(store.Finished({}).empty());
    EXPECT_EQ(store.TakeNotice(), "");

    // Here the folder exists but lacks write permission, which gives a different message. Root
    // ignores such bits, so for root the store would open normally and the check would fail.
    if (geteuid() != 0) {
        ASSERT_EQ(mkdir((m_temp.path().toStdString() + "/ro").c_str(), 0500), 0);
        HistoryStore readOnly(m_temp.path().toStdString() + "/ro/history.sqlite");
        EXPECT_FALSE(readOnly.available());
        EXPECT_NE(readOnly.TakeNotice().find("cannot be written"), std::string::npos);
    }
}

TEST_F(HistoryStoreTest, TwoWritersAtOnceLoseNothing)
{
    {
        // Creates the file and its schema before the threads start, so that they compete over
        // writing listings and not over setting the file up.
        HistoryStore make(Path());
    }
    constexpr int kRounds = 40;
    // Each thread opens its own store and so has its own connection. It reports through its own
    // flag, read only after the join, and stops at the first failure. All listings are dated
    // before the end, so no outcome adds to the counts.
    const auto write = [this](const std::string& user, bool* ok) {
        HistoryStore store(Path());
        *ok = store.available();
        for (int n = 1; n <= kRounds && *ok; ++n) {
            std::vector<ListedSnipe> rows;
            for (int i = 0; i < 50; ++i)
                rows.push_back(Row(std::to_string(i), std::to_string(n) + ".00"));
            *ok = store.RecordListing(user, Look(rows, kNow + n));
            // Both accounts share an item too.
            *ok = *ok && store.RecordListing(
                             "shared", Look({Row("s", std::to_string(n) + "." + user.substr(0, 1))},
                                            kNow + n));
        }
    };
    bool firstOk = false;
    bool secondOk = false;
    std::thread first(write, "anna", &firstOk);
    std::thread second(write, "bert", &secondOk);
    first.join();
    second.join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
    RawFile raw(Path());
    // Worked out: the first round lists 50 snipes and each of the 39 later ones changes 50 max
    // bids, 2000 events in all. A lost listing would lower that number.
    EXPECT_EQ(raw.Text("PRAGMA integrity_check"), "ok");
    // Each account: 50 first listings, then 50 max bid changes per later round.
    EXPECT_EQ(raw.Text("SELECT count(*) FROM events e JOIN snipes s ON s.id = e.snipe JOIN "
                       "accounts a ON a.id = s.account WHERE a.user = 'anna'"),
              std::to_string(50 * kRounds));
    // 50 snipes for each of the two accounts and the one they share, which both threads keep
    // overwriting with different bids.
    EXPECT_EQ(raw.Text("SELECT count(*) FROM snipes"), "101");
}

TEST_F(HistoryStoreTest, KilledWriterLosesAtMostItsTransaction)
{
    {
        HistoryStore make(Path());
    }
    // A separate process is needed because SIGKILL ends it without running destructors, leaving
    // the file as a crash would.
    test::ChildProcess writer({TZM_HISTORY_WRITER, Path(), "0"});
    ASSERT_TRUE(writer.Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The line break in the searched text makes sure the whole line has arrived. The deadline
    // turns a stuck writer into a failure, and the check after the loop tells the two ways out
    // apart.
    while (writer.Output().find("committed 3\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(writer.Output().find("committed 3\n"), std::string::npos) << writer.Output();
    writer.Stop(SIGKILL);

    HistoryStore store(Path());
    ASSERT_TRUE(store.available()) << store.TakeNotice();
    // The store noticed that the last writer did not close the file properly and checked it, yet
    // found nothing worth a notice.
    EXPECT_TRUE(store.checkedAfterUncleanEnd());
    EXPECT_EQ(store.TakeNotice(), "");
    RawFile raw(Path());
    EXPECT_EQ(raw.Text("PRAGMA integrity_check"), "ok");
    // Whole listings only: every transaction writes one event per snipe.
    const long events = std::stol(raw.Text("SELECT count(*) FROM events"));
    // Three commits were announced before the kill, so at least 12285 events must be there. More
    // may have followed, but a remainder would mean that part of a listing was kept.
    EXPECT_GE(events, 3 * 4095);
    EXPECT_EQ(events % 4095, 0);
    // A single max bid over all snipes means that their states come from one listing, not from a
    // mix of two.
    const std::string maxBids = raw.Text("SELECT count(DISTINCT max_bid) FROM snipes");
    EXPECT_EQ(maxBids, "1");
    // The writer's marker is gone: the next open is a clean one.
    HistoryStore again(Path());
    EXPECT_FALSE(again.checkedAfterUncleanEnd());
}

} // namespace
} // namespace tzm::history
