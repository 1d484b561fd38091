// tovak-cli history over a real history file filled through the store: the account chosen,
// the filters, the three forms, escapes, and a file that is not there or not readable.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempEnvironment.h"
#include "history/HistoryStore.h"
#include "service/CredentialsStore.h"
#include "service/FormEncoding.h"

namespace
{

using tzm::history::HistoryStore;
using tzm::history::ListingLook;

// All times below are offsets from this fixed second, so the expected dates in the output can be
// written as literals: kNow + 600 is 08:10:00Z on the same day.
constexpr std::int64_t kNow = 1'800'000'000; // 2027-01-15T08:00:00Z

// Builds a scheduled snipe that ends ten minutes after kNow. Tests vary only the item, the max and
// the title here, and change the status or end time on the returned row.
tzm::history::ListedSnipe Row(const std::string& item, const std::string& maxBid,
                              const std::string& title)
{
    tzm::history::ListedSnipe row;
    row.itemId = item;
    row.title = title;
    row.group = "Not grouped";
    row.highBid = "1.00";
    row.maxBid = maxBid;
    row.offset = "8";
    row.statusMain = "SCHEDULED";
    row.statusMirror = "N/A";
    row.endTime = static_cast<std::int32_t>(kNow + 600);
    return row;
}

// gtest builds a new fixture for each test, so every test starts from its own folder and a freshly
// filled history file.
class HistoryCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store is local to SetUp, so it is destroyed before a test starts the CLI on the same
        // file.
        HistoryStore store(Path());
        ASSERT_TRUE(store.available()) << store.TakeNotice();
        // anna: a win, a loss above the max and a suspicious one below it.
        ListingLook look;
        look.serviceNow = kNow;
        // The titles are chosen for escaping: the first holds quotes and a comma, which CSV must
        // quote, the third an ESC sequence and a lone 0x85 byte.
        look.rows = {Row("101", "40.00", "Lamp \"brass\", old"), Row("102", "40.00", "Clock"),
                     Row("103", "46.77", "Bell\x1b[31m\x85")};
        ASSERT_TRUE(store.RecordListing("anna", look));
        // Recorded 100 seconds before the end at kNow + 600. These are the prices the outcomes are
        // later judged by: 34.00, 41.00 and 37.00.
        ASSERT_TRUE(store.RecordPrices(
            "anna", {{"101", "US $34.00"}, {"102", "US $41.00"}, {"103", "US $37.00"}},
            kNow + 500));
        // 100 seconds past the end, the same rows come back with their final status. Items 102 and
        // 103 are both OUTBID, so only price against max tells them apart.
        look.serviceNow = kNow + 700;
        look.rows[0].statusMain = "WON";
        look.rows[1].statusMain = "OUTBID";
        look.rows[2].statusMain = "OUTBID";
        ASSERT_TRUE(store.RecordListing("anna", look));
        // bert: one snipe deleted before its end, a day later.
        ListingLook bert;
        bert.serviceNow = kNow;
        bert.rows = {Row("201", "9.00", "Vase")};
        // One day later puts this end at 2027-01-16T08:10:00Z, the only one that --since
        // 2027-01-16 lets through.
        bert.rows[0].endTime += 86400;
        ASSERT_TRUE(store.RecordListing("bert", bert));
        // An empty listing at kNow + 60, well before the end, is what turns item 201 into a
        // deleted snipe.
        bert.rows.clear();
        bert.serviceNow = kNow + 60;
        ASSERT_TRUE(store.RecordListing("bert", bert));
    }

    std::string Path() const { return m_env.DataHome() + "/tovak-manager/history.sqlite"; }

    // Takes the arguments by value because the program's path is put in front of them.
    // XDG_DATA_HOME is passed explicitly, so the child reads m_env's history even while another
    // TempEnvironment exists.
    tzm::test::ChildRun Cli(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), TZM_CLI_PATH);
        return tzm::test::RunToExit(arguments,
                                    {m_env.WorkDir(), {"XDG_DATA_HOME=" + m_env.DataHome()}, {}});
    }

    tzm::test::TempEnvironment m_env;
};

// Only text closed by a newline counts: "a\nb" gives just "a", and empty text gives no lines. A
// last line without its newline is therefore dropped and shows up as a wrong count.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST_F(HistoryCliTest, JsonTellsEachOutcomeWithItsTimeline)
{
    const auto run = Cli({"--user", "anna", "history", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_EQ(lines.size(), 3u) << run.output;
    // Each output line is a JSON document of its own. A line that does not parse gives an empty
    // object, so the checks below fail instead of crashing.
    const auto object = [&lines](std::size_t i) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
    };
    const QJsonObject won = object(0);
    EXPECT_EQ(won.value("itemId").toString(), "101");
    EXPECT_EQ(won.value("title").toString(), "Lamp \"brass\", old");
    EXPECT_EQ(won.value("outcome").toString(), "won");
    EXPECT_EQ(won.value("finalPrice").toString(), "34.00");
    EXPECT_EQ(won.value("maxBid").toString(), "40.00");
    // Max less final price: 40.00 - 34.00 = 6.00.
    EXPECT_EQ(won.value("saved").toString(), "6.00");
    EXPECT_EQ(won.value("currency").toString(), "USD");
    EXPECT_EQ(won.value("ended").toString(), "2027-01-15T08:10:00Z");
    EXPECT_EQ(won.value("user").toString(), "anna");
    const QJsonArray events = won.value("events").toArray();
    // One event for each thing SetUp recorded about item 101: the first listing, the price and the
    // status change.
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].toObject().value("kind").toString(), "listed");
    EXPECT_EQ(events[0].toObject().value("at").toString(), "2027-01-15T08:00:00Z");
    EXPECT_EQ(events[1].toObject().value("kind").toString(), "price");
    EXPECT_EQ(events[1].toObject().value("detail").toString(), "US $34.00");
    EXPECT_EQ(events[2].toObject().value("detail").toString(), "from \"SCHEDULED\" to \"WON\"");

    const QJsonObject lost = object(1);
    EXPECT_EQ(lost.value("outcome").toString(), "lost");
    EXPECT_EQ(lost.value("reason").toString(), "ended at 41.00, above your max of 40.00");
    // Qt reports a missing key as undefined, not null, so this also requires that "saved" is
    // present.
    EXPECT_TRUE(lost.value("saved").isNull());
    const QJsonObject suspicious = object(2);
    EXPECT_EQ(suspicious.value("outcome").toString(), "suspicious");
    EXPECT_EQ(suspicious.value("reason").toString(),
              "ended at 37.00, below your max of 46.77, and not won: the bid may not have been "
              "placed");
    // Control characters never reach the terminal raw, C1 included.
    EXPECT_EQ(lines[2].find('\x1b'), std::string::npos);
    EXPECT_NE(lines[2].find("Bell\\u001b[31m\\u0085"), std::string::npos) << lines[2];
}

TEST_F(HistoryCliTest, AccountComesFromUserThenTovakIniThenEvery)
{
    auto run = Cli({"history"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::vector<std::string> lines = Lines(run.output);
    // With no --user and no tovak.ini, both accounts are listed: three snipes of anna and one of
    // bert, each line naming its account.
    ASSERT_EQ(lines.size(), 4u) << run.output;
    EXPECT_EQ(lines[0].rfind("2027-01-15T08:10:00Z  anna  won  101  Lamp \"brass\", old: won at "
                             "34.00 with your max of 40.00: saved 6.00",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[2], "2027-01-15T08:10:00Z  anna  suspicious  103  Bell\\x1b[31m\\x85: ended "
                        "at 37.00, below your max of 46.77, and not won: the bid may not have "
                        "been placed");
    EXPECT_EQ(lines[3], "2027-01-16T08:10:00Z  bert  deleted  201  Vase: deleted elsewhere "
                        "before the end");

    // From here on tovak.ini names bert, so the run without any account had to come first.
    ASSERT_EQ(
        tzm::SaveCredentialsFile({tzm::FormEncode("bert"), tzm::FormEncode("pw")}, m_env.IniPath())
            .outcome,
        tzm::CredentialsSave::Written);
    run = Cli({"history"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // With a single account chosen, the account column is left out.
    EXPECT_EQ(run.output, "2027-01-16T08:10:00Z  deleted  201  Vase: deleted elsewhere before "
                          "the end\n");
    // --user wins over the bert in tovak.ini.
    run = Cli({"--user", "anna", "history", "--outcome", "lost"});
    EXPECT_EQ(Lines(run.output).size(), 1u) << run.output;
    // An account without history is an empty result, not an error.
    run = Cli({"--user", "nobody", "history"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
}

TEST_F(HistoryCliTest, FiltersAndCsv)
{
    auto run = Cli({"--user", "anna", "history", "--csv", "--outcome", "won"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The title is wrapped in quotes and its inner quotes are doubled; the reason has no comma or
    // quote and stays bare.
    EXPECT_EQ(run.output,
              "itemId,title,outcome,reason,finalPrice,maxBid,saved,currency,ended,user\n"
              "101,\"Lamp \"\"brass\"\", old\",won,won at 34.00 with your max of 40.00: saved "
              "6.00,34.00,40.00,6.00,USD,2027-01-15T08:10:00Z,anna\n");
    run = Cli({"history", "--since", "2027-01-16"});
    EXPECT_EQ(Lines(run.output).size(), 1u) << run.output;
    run = Cli({"history", "--json", "102"});
    ASSERT_EQ(Lines(run.output).size(), 1u) << run.output;
    EXPECT_NE(run.output.find("\"itemId\":\"102\""), std::string::npos);

    // Each entry pairs a command line with a fragment of its error. 2027-02-30 has the right shape
    // but is no real day, and WON fails because outcomes are written in lower case.
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } bad[] = {
        {{"history", "--since", "2027-02-30"}, "--since must be a day as YYYY-MM-DD"},
        {{"history", "--outcome", "WON"}, "--outcome must be one of"},
        {{"history", "--json", "--csv"}, "--json or --csv, not both"},
        {{"history", "1", "2"}, "unexpected argument"},
        {{"--user", "anna", "--password-stdin", "history"}, "history needs no password"},
    };
    for (const auto& b : bad) {
        run = Cli(b.arguments);
        EXPECT_EQ(run.exitCode, 2) << b.error;
        EXPECT_NE(run.errors.find(b.error), std::string::npos) << run.errors;
    }
}

TEST_F(HistoryCliTest, NoFileIsAnEmptyHistoryAndADamagedOneIsReported)
{
    tzm::test::TempEnvironment other;
    auto run = tzm::test::RunToExit({TZM_CLI_PATH, "history"},
                                    {other.WorkDir(), {"XDG_DATA_HOME=" + other.DataHome()}, {}});
    // Nothing kept yet counts as success: standard output stays empty and the remark goes to
    // standard error.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("no history has been kept yet"), std::string::npos) << run.errors;

    {
        // The inner scope closes the stream, so the junk is on disk before the CLI opens the file.
        std::ofstream junk(Path(), std::ios::binary | std::ios::trunc);
        junk << std::string(8192, 'x');
    }
    // SQLite side files left from the real database could otherwise be applied to the junk. They
    // may not exist, so the result is ignored.
    std::remove((Path() + "-wal").c_str());
    std::remove((Path() + "-shm").c_str());
    run = Cli({"history"});
    // An unreadable file exits with 1, apart from 0 for an absent one and 2 for wrong arguments.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("History cannot be read"), std::string::npos) << run.errors;
    // The reader leaves the file as it found it: a writer moves it aside.
    std::ifstream kept(Path(), std::ios::binary);
    // Filled with NULs, so a file that is gone or cannot be read does not pass for "xxxx".
    std::string head(4, '\0');
    kept.read(head.data(), 4);
    EXPECT_EQ(head, "xxxx");
}

} // namespace
