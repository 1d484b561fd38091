// tovak-cli against tovak-sandbox: every command, the requests byte for byte against the
// window's (the same operation run through TForm1 and through the program, compared in the
// sandbox's log), every exit code and bad input.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DemoAccount.h"
#include "OperationOverrides.h"
#include "SandboxSuite.h"
#include "SnipeTestUtil.h"
#include "TempEnvironment.h"
#include "prices/PricePass.h"
#include "service/CredentialsFile.h"
#include "service/CredentialsStore.h"
#include "service/FormEncoding.h"
#include "snipes/TimeLeft.h"
#include "upload/Unit7.h"

using namespace std::chrono_literals;
using tzm::test::ErrorRecorder;
using tzm::test::kDemoPassword;
using tzm::test::kDemoUser;
using tzm::test::Lines;
using tzm::test::SandboxProcess;
using tzm::test::ServiceTargets;
using tzm::test::SnipeWindows;
using tzm::test::TempEnvironment;
using tzm::test::WaitUntil;

namespace
{

// The account with comments and mirror switched off and both default offsets at 6. The demo
// account has both switched on and the defaults 8 and 6, so the pair covers both kinds of
// settings.
constexpr const char* kPlainUser = "plain user";
constexpr const char* kPlainPassword = "plain pass";

struct CliRun {
    int exitCode = -1; // -1: did not end normally
    std::string out;
    std::string err;
};

// Lets a check end in "<< run", so a failure shows the exit code together with both output
// streams.
std::ostream& operator<<(std::ostream& os, const CliRun& run)
{
    return os << "exit " << run.exitCode << ", stdout: " << run.out << ", stderr: " << run.err;
}

// Runs tovak-cli to its end in the test's working directory, with stdinText on its standard
// input.
CliRun RunCli(const std::vector<std::string>& arguments, const std::string& stdinText = {})
{
    // The program comes first and the arguments follow in the caller's order. Tests depend on that
    // order, since some options stand before the command and others after it.
    std::vector<std::string> command = {TZM_CLI_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    tzm::test::ChildOptions options;
    options.input = stdinText;
    const tzm::test::ChildRun child = tzm::test::RunToExit(command, options);
    return {child.exitCode, child.output, child.errors};
}

// Counts occurrences that do not overlap, as the search resumes behind each match: "aaaa" holds
// "aa" twice. The piece must not be empty, because the search would then find the same place again
// without end.
std::size_t Count(const std::string& text, const std::string& piece)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

// The auction site's page requests of the log that carry this item id (encoded).
std::vector<SandboxProcess::LoggedRequest> PageRequests(SandboxProcess& sandbox,
                                                        const std::string& encodedItemId)
{
    // Service calls such as add and delete can carry the same item id, so targets that begin with
    // /tvm1.php are left out. The id is matched as a substring and must be given as it stands in
    // the URL, for example 254612345001%26item%3D1.
    std::vector<SandboxProcess::LoggedRequest> out;
    for (auto& entry : sandbox.Log()) {
        if (entry.target.rfind("/tvm1.php", 0) != 0 &&
            entry.target.find(encodedItemId) != std::string::npos)
            out.push_back(entry);
    }
    return out;
}

// Joins the method, host, target and three headers into one text, so a single comparison covers
// them all and a failure prints the difference. The content type and the body size are not in it;
// the upload test compares those on their own.
std::string Describe(const SandboxProcess::LoggedRequest& r)
{
    return r.method + " " + r.host + r.target + " | UA " + r.userAgent + " | Accept " + r.accept +
           " | Referer " + r.referer;
}

// Keeps the log's order, so comparing two of these lists also checks the number of requests and
// their sequence.
std::vector<std::string> Describe(const std::vector<SandboxProcess::LoggedRequest>& requests)
{
    std::vector<std::string> out;
    for (const auto& r : requests)
        out.push_back(Describe(r));
    return out;
}

// The service requests with their headers.
std::vector<std::string> ServiceRequestsDescribed(SandboxProcess& sandbox)
{
    return Describe(tzm::test::ServiceLog(sandbox));
}

// Fixture for running the same operation through the window and through the program against one
// sandbox. Each test starts with a reset sandbox and an empty log, because the tests count
// requests and compare them by position.
class CliTest : public tzm::test::SandboxSuite<CliTest>
{
protected:
    void SetUp() override
    {
        sandbox().Reset();
        sandbox().ClearLog();
    }
    // Destroys the windows while the other members of the fixture and the sandbox they talk to
    // still exist.
    void TearDown() override { windows.reset(); }

    // The program with the sandbox's endpoints, logged in with --user.
    CliRun Cli(std::vector<std::string> arguments, const char* user = kDemoUser,
               const char* password = kDemoPassword)
    {
        // The login options go in front of the caller's arguments, so those may begin with another
        // global option, as in "--verbose", "list". The password travels on standard input and so
        // stays out of the argument list.
        std::vector<std::string> all = {"--config", sandbox().configFile(), "--user", user,
                                        "--password-stdin"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RunCli(all, std::string(password) + "\n");
    }
    CliRun CliWithoutLogin(std::vector<std::string> arguments)
    {
        // Passes no --user, so a command that logs in has to find its credentials in tovak.ini.
        std::vector<std::string> all = {"--config", sandbox().configFile()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RunCli(all);
    }

    // The window, logged in, with the user's settings retrieved as at start-up.
    SnipeWindows& Window(const char* user = kDemoUser, const char* password = kDemoPassword)
    {
        // Replaces the windows of an earlier call, so a reference that call returned is no longer
        // valid. The settings request sent here stays in the log: the list test counts it, while
        // tests that look at one later operation clear the log first.
        windows = std::make_unique<SnipeWindows>(tzm::test::EndpointsOf(sandbox()));
        windows->LogIn(user, password);
        windows->form1->Button7Click();
        return *windows;
    }
    bool WaitIdle()
    {
        // Gives up after 30 seconds and returns false, so callers must assert on the result.
        // Window() has to come first, as the pointer is null until then.
        return WaitUntil([&] { return windows->Idle(); }, 30s);
    }

    TempEnvironment environment;
    ErrorRecorder errors;
    std::unique_ptr<SnipeWindows> windows;
};

// ---- list and settings ------------------------------------------------------------------------

struct Account {
    const char* user;
    const char* password;
    // Whether the account's settings allow comments; it decides if a listed row has the comment
    // key.
    bool comments;
};

class CliListTable : public CliTest, public ::testing::WithParamInterface<Account>
{
};

// Lists once through the window and once through the program, then compares both the requests and
// the rows. The window's side is recorded first and the log cleared, so each list of requests
// belongs to one side only.
TEST_P(CliListTable, SendsTheWindowsRequestsAndPrintsTheGridsTexts)
{
    const Account account = GetParam();
    SnipeWindows& window = Window(account.user, account.password);
    // The handler is called on a worker thread while this thread goes on serving the GUI.
    ASSERT_TRUE(tzm::test::RunOnWorker([&] { window.form1->Button3Click(); }));
    // An error box here would mean that the window's listing is no fit reference for the
    // program's.
    ASSERT_TRUE(errors.Texts().empty());
    const auto windowRequests = ServiceRequestsDescribed(sandbox());
    ASSERT_EQ(windowRequests.size(), 4u); // settings, clock, main, mirror

    sandbox().ClearLog();
    const CliRun run = Cli({"list", "--json"}, account.user, account.password);
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ServiceRequestsDescribed(sandbox()), windowRequests);

    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out;
    ASSERT_TRUE(document.isArray());
    const QJsonArray rows = document.array();
    tzm::SnipeGridModel& grid = window.Grid();
    // Grid row 0 is the header, so JSON row i pairs with grid row i + 1 and the grid counts one
    // row more.
    ASSERT_EQ(rows.size(), grid.GridRowCount() - 1);
    // With no rows the loop below would pass without having compared anything.
    ASSERT_GT(rows.size(), 0);
    // The order is that of the grid's columns, so the index serves as the column number. The
    // comment stands last so that an account without comments can stop after nine.
    const char* keys[] = {"itemId", "title",     "group",      "highBid",      "maxBid",
                          "offset", "timeToEnd", "statusMain", "statusMirror", "comment"};
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        const tzm::GridRow* shown = grid.Row(i + 1);
        ASSERT_NE(shown, nullptr);
        const QString id = row.value("itemId").toString();
        // Ten text keys plus endTime, mainOffset and mirrorOffset make 13; without the comment it
        // is 12. A mirrorOffset of null still counts, so the key has to be there in each row.
        EXPECT_EQ(row.size(), account.comments ? 13 : 12) << id.toStdString();
        for (int c = 0; c < (account.comments ? 10 : 9); ++c) {
            // Between the two listings the countdown may have ticked and a running auction's
            // high bid risen.
            if ((c == 3 || c == 6) && row.value(keys[c]).toString() != grid.Cell(i + 1, c)) {
                // Columns 3 and 6 are High Bid and Time To End. Only a value that differs comes
                // here, and it must at least hold some text; an equal one goes through the normal
                // check.
                EXPECT_FALSE(row.value(keys[c]).toString().isEmpty()) << keys[c];
                continue;
            }
            EXPECT_EQ(row.value(keys[c]).toString(), grid.Cell(i + 1, c))
                << keys[c] << " " << id.toStdString();
        }
        EXPECT_EQ(row.contains("comment"), account.comments);
        EXPECT_EQ(row.value("endTime").toInteger(), shown->endTime) << id.toStdString();
        EXPECT_EQ(row.value("mainOffset").toInteger(), shown->mainOffset) << id.toStdString();
        // A mirror record was read exactly when the offset shows both.
        if (grid.Cell(i + 1, 5).contains('/'))
            EXPECT_EQ(row.value("mirrorOffset").toInteger(), shown->mirrorOffset)
                << id.toStdString();
        else
            EXPECT_TRUE(row.value("mirrorOffset").isNull()) << id.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Accounts, CliListTable,
                         ::testing::Values(Account{kDemoUser, kDemoPassword, true},
                                           Account{kPlainUser, kPlainPassword, false}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, and the
                             // user names contain a space, so the case is named by its setting.
                             return info.param.comments ? "Comments" : "Plain";
                         });

TEST_F(CliTest, ListTableLinesUpTheGridsColumnsAsUtf8)
{
    const CliRun run = Cli({"list"});
    ASSERT_EQ(run.exitCode, 0) << run;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 2u);
    const std::string& header = lines[0];
    for (const char* column :
         {"eBay Item ID", "Item Title", "Group", "High Bid", "Max Bid", "Offset", "Time To End",
          "Status (Main)", "Status (Mirror)", "Comment"})
        EXPECT_NE(header.find(column), std::string::npos) << column;
    // Every column starts where its header does (counted in characters, not bytes).
    const QString headerText = QString::fromStdString(header);
    // The position is taken in the decoded text, where "ä" counts once. In UTF-8 it takes two
    // bytes, so a byte position would be off by one in a row with an umlaut ahead of this column.
    const qsizetype groupColumn = headerText.indexOf("Group");
    // Shows that at least one row held a character outside ASCII; with ASCII alone, counting bytes
    // and counting characters would give the same columns.
    bool sawUmlaut = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i].c_str());
        sawUmlaut = sawUmlaut || line.contains(QStringLiteral("Märklin"));
        // A space just before the column and text at it pin the left edge from both sides. This
        // also needs each listed row to have a group text.
        EXPECT_EQ(line.at(groupColumn - 1), ' ') << lines[i];
        EXPECT_NE(line.at(groupColumn), ' ') << lines[i];
    }
    EXPECT_TRUE(sawUmlaut) << run.out;
    EXPECT_NE(run.out.find("Group 3 (left to win 1)"), std::string::npos);
}

TEST_F(CliTest, VerboseWritesTheWindowsStatusTextsToStandardError)
{
    // The run without the option is the baseline: its standard error must be empty, and its table
    // must have as many lines as the verbose one.
    const CliRun quiet = Cli({"list"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet;
    EXPECT_EQ(quiet.err, "");

    const CliRun verbose = Cli({"--verbose", "list"});
    ASSERT_EQ(verbose.exitCode, 0) << verbose;
    // The same table (Time To End may have ticked on between the runs, and with it the width of
    // its column).
    EXPECT_EQ(Lines(verbose.out).size(), Lines(quiet.out).size());
    // Runs of spaces shrink to one before the comparison, so a different column width does not
    // count while the column names and their order still do.
    EXPECT_EQ(QString::fromStdString(Lines(verbose.out).front()).simplified(),
              QString::fromStdString(Lines(quiet.out).front()).simplified());
    // The window's panel texts in its order, one a line; a cleared panel adds no line.
    EXPECT_EQ(
        Lines(verbose.err),
        std::vector<std::string>(
            {"Connecting to Tovak...", "Getting user settings from Tovak...",
             "Connecting to Tovak...", "Fetching the current time from Tovak...",
             "Fetching the current time from Tovak... done", "Fetching snipes from Tovak main...",
             "Fetching snipes from Tovak main... done", "Fetching snipes from Tovak mirror...",
             "Fetching snipes from Tovak mirror... done"}))
        << verbose.err;

    // A failure says what failed, once as the status text and once as the message.
    sandbox().Fault("delete", "status500");
    const CliRun failed = Cli({"--verbose", "delete", "254612345001"});
    // For a delete, HTTP 500 counts as a network failure and gives 3. The upload differs: there a
    // first 500 is followed by another attempt, and the answer to that one decides the code.
    EXPECT_EQ(failed.exitCode, 3) << failed;
    EXPECT_EQ(Count(failed.err, "Deleting item failed: The server answered HTTP 500"), 2u)
        << failed.err;
}

TEST_F(CliTest, SettingsPrintsTheFiveSettings)
{
    // The auction host setting includes the port, which differs from sandbox to sandbox, so the
    // expected text is built at run time.
    const std::string host = "localhost:" + std::to_string(sandbox().auctionPort());
    const CliRun json = Cli({"settings", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json;
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_EQ(object.size(), 5);
    EXPECT_EQ(object.value("auctionHost").toString().toStdString(), host);
    // The offsets are JSON strings while the two switches are real booleans. A number here would
    // fail, since toString gives an empty text for anything that is not a string.
    EXPECT_EQ(object.value("defaultOffsetMain").toString(), "8");
    EXPECT_EQ(object.value("defaultOffsetMirror").toString(), "6");
    EXPECT_EQ(object.value("commentsEnabled"), QJsonValue(true));
    EXPECT_EQ(object.value("mirrorEnabled"), QJsonValue(true));
    // One request is all this command may send: no clock and no listing. The log shows the
    // password as ***.
    const std::vector<std::string> settingsOnly = {
        "/tvm1.php?username=demo+user%40tovak&password=***&getsettings=1&notags=1"};
    EXPECT_EQ(ServiceTargets(sandbox()), settingsOnly);

    const CliRun text = Cli({"settings"}, kPlainUser, kPlainPassword);
    ASSERT_EQ(text.exitCode, 0) << text;
    // The text form uses the JSON's key names, one to a line, and is compared whole, so a changed
    // name, order or line end fails here.
    EXPECT_EQ(text.out, "auctionHost: " + host +
                            "\ndefaultOffsetMain: 6\ndefaultOffsetMirror: 6\n"
                            "commentsEnabled: false\nmirrorEnabled: false\n");
}

// ---- add, delete, purge, imports --------------------------------------------------------------

struct AddCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // The input row as the user fills it in the window (offsets by text; empty: the default
    // the settings selected).
    const char* itemId;
    const char* maxBid;
    // Used as the index in the window's group box and equal to the number after --group; 0 goes
    // with leaving that option out.
    int group;
    const char* offset;
    const char* mirrorOffset;
    const char* comment; // UTF-8; nullptr: none typed
    // The same input as the program takes it, without the leading "add"; options may stand before
    // or after the item and the bid.
    std::vector<std::string> cliArguments;
    const char* sentItemId; // what both send as the item id
};

// GoogleTest prints the parameter of a failing case with this; without it the output would be the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const AddCase& c)
{
    return os << c.name;
}

class CliAddTable : public CliTest, public ::testing::WithParamInterface<AddCase>
{
};

// Enters the same input in the window and on the command line, each time against a freshly reset
// sandbox, and requires the two add requests to be the same text.
TEST_P(CliAddTable, SendsTheAddTheWindowSends)
{
    const AddCase& c = GetParam();
    SnipeWindows& window = Window();
    tzm::TForm1& form = *window.form1;
    form.Edit1->setText(QString::fromUtf8(c.itemId));
    form.Edit2->setText(QString::fromUtf8(c.maxBid));
    form.ComboBox1->setCurrentIndex(c.group);
    // An empty text leaves the selection that the settings made. findText gives -1 for a value the
    // box does not offer, so a case may name only offsets that are in the list.
    if (*c.offset)
        form.ComboBox2->setCurrentIndex(form.ComboBox2->findText(c.offset));
    if (*c.mirrorOffset)
        form.ComboBox3->setCurrentIndex(form.ComboBox3->findText(c.mirrorOffset));
    if (c.comment)
        form.Edit3->setText(QString::fromUtf8(c.comment));
    // Drops the settings request that Window() sent, so that the first entry after the click is
    // the add.
    sandbox().ClearLog();
    ASSERT_TRUE(tzm::test::RunOnWorker([&] { form.Button9Click(); }));
    const auto windowTargets = ServiceTargets(sandbox());
    ASSERT_FALSE(windowTargets.empty());
    const std::string windowAdd = windowTargets.front();
    // Ties the reference to a known id, as two sides that send the same wrong id would otherwise
    // agree. The closing "&" also rules out a longer id that merely begins with the expected one.
    ASSERT_NE(windowAdd.find(std::string("&itemid=") + c.sentItemId + "&"), std::string::npos)
        << windowAdd;

    // The window has already added this item, so the program needs the starting state back to do
    // the same work.
    sandbox().Reset();
    sandbox().ClearLog();
    std::vector<std::string> arguments = {"add"};
    arguments.insert(arguments.end(), c.cliArguments.begin(), c.cliArguments.end());
    const CliRun run = Cli(arguments);
    // The program has to fail exactly when the window showed an error, so a case that the service
    // refuses is still a valid comparison.
    EXPECT_EQ(run.exitCode == 0, errors.Texts().empty()) << run;
    const auto targets = ServiceTargets(sandbox());
    ASSERT_EQ(targets.size(), 2u) << run; // the settings, then the add
    EXPECT_NE(targets[0].find("&getsettings=1"), std::string::npos);
    // Compares the whole target, which covers the order of the parameters, the offsets and the
    // encoding of each typed text at once.
    EXPECT_EQ(targets[1], windowAdd);
    // Typed text never adds a parameter.
    for (const char* key : {"&itemid=", "&maxbid=", "&snipegroup=", "&bidoffset=", "&comment="})
        EXPECT_LE(Count(targets[1], key), 1u) << key;
}

// PlusSigns holds "+", which form encoding uses for a space. SettingsDefaults names no offset on
// either side, so both must take the account's. LinkAndHostileValues has "&" in the link and in
// the comment, a decimal comma in the bid, an option ahead of the item, and options written both
// with "=" and as two arguments.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CliAddTable,
    ::testing::Values(AddCase{"AllValues",
                              "514512345017",
                              "250.00",
                              2,
                              "10",
                              "12",
                              "Straits dollar, \"nice\" tone & lustre, Zoë, €5",
                              {"514512345017", "250.00", "--group", "2", "--offset", "10",
                               "--mirror-offset", "12", "--comment",
                               "Straits dollar, \"nice\" tone & lustre, Zoë, €5"},
                              "514512345017"},
                      AddCase{"PlusSigns",
                              "534512345019",
                              "12.00",
                              0,
                              "8",
                              "6",
                              "1+1=2 C++",
                              {"534512345019", "12.00", "--offset", "8", "--mirror-offset", "6",
                               "--comment", "1+1=2 C++"},
                              "534512345019"},
                      AddCase{"SettingsDefaults",
                              "524512345018",
                              "99.50",
                              0,
                              "",
                              "",
                              nullptr,
                              {"524512345018", "99.50"},
                              "524512345018"},
                      AddCase{"LinkAndHostileValues",
                              "https://www.ebay.ph/itm/Philippines-1903-one-peso-silver/"
                              "544512345020?hash=item7e:g:AbCd&var=0#vi-desc",
                              "5,25",
                              10,
                              "3",
                              "15",
                              "a&&b",
                              {"--comment=a&&b",
                               "https://www.ebay.ph/itm/Philippines-1903-one-peso-silver/"
                               "544512345020?hash=item7e:g:AbCd&var=0#vi-desc",
                               "5,25", "--group=10", "--offset", "3", "--mirror-offset", "15"},
                              "544512345020"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, AddChecksItsValuesBeforeAnythingIsSent)
{
    struct BadCase {
        std::vector<std::string> arguments;
        // The label that the message must begin with, after the program's name.
        const char* field;
    };
    // "-5" has to reach the bid check and not be taken for an option. "1,250" fails although
    // "12,50" passes below, and "12.505" fails for its third decimal. The last case has a bid that
    // is accepted elsewhere, so the message must name the item id.
    const std::vector<BadCase> cases = {
        {{"add", "514512345017", "-5"}, "Max Bid"},
        {{"add", "514512345017", "1e309"}, "Max Bid"},
        {{"add", "514512345017", "10&x=1"}, "Max Bid"},
        {{"add", "514512345017", "1,250"}, "Max Bid"},
        {{"add", "514512345017", "0.00"}, "Max Bid"},
        {{"add", "514512345017", "100000000"}, "Max Bid"},
        {{"add", "514512345017", "12.505"}, "Max Bid"},
        {{"add", "514512345017", "12.50", "--offset", "7"}, "Offset (Main)"},
        {{"add", "514512345017", "12.50", "--mirror-offset", "8&x=1"}, "Offset (Mirror)"},
        {{"add", "1&maxbid=0.01&snipegroup=9", "5,25"}, "Item Id"},
    };
    for (const BadCase& c : cases) {
        // Empties the log before each case, so a request found afterwards can only come from this
        // run.
        sandbox().ClearLog();
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments[2] << run;
        // A search that starts at 0 and must match at 0 tests the beginning of the text, not just
        // that it occurs somewhere.
        EXPECT_EQ(run.err.rfind(std::string("tovak-cli: ") + c.field + ": ", 0), 0u)
            << c.arguments[2] << run;
        // Not even the settings were asked for, so these checks need nothing from the account.
        EXPECT_TRUE(ServiceTargets(sandbox()).empty()) << c.arguments[2];
    }
    // A decimal comma is a point.
    sandbox().ClearLog();
    const CliRun comma = Cli({"add", "514512345017", "12,50"});
    ASSERT_EQ(comma.exitCode, 0) << comma;
    ASSERT_EQ(ServiceTargets(sandbox()).size(), 2u);
    // Entry 0 is the settings request and entry 1 the add, which must carry 12.50 for the typed
    // 12,50.
    EXPECT_NE(ServiceTargets(sandbox())[1].find("&maxbid=12.50&"), std::string::npos)
        << ServiceTargets(sandbox())[1];
}

TEST_F(CliTest, AddTakesAnItemLinkAndRefusesATextWithoutANumber)
{
    // Three places for the number: in the path before a query, in the path before a closing slash,
    // and in the item parameter. The second link also has 1903 in its title, which must not be
    // taken for the item.
    const std::vector<std::string> links = {
        "https://m.ebay.com/itm/544512345020?txnId=5",
        "https://www.ebay.de/itm/Philippinen-1903-Peso/544512345020/",
        "https://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=544512345020&ssPageName=STRK",
    };
    for (const std::string& link : links) {
        // All the links lead to the same item, so each turn starts without the snipe that the turn
        // before it added.
        sandbox().Reset();
        sandbox().ClearLog();
        const CliRun run = Cli({"add", link, "12,50"});
        ASSERT_EQ(run.exitCode, 0) << link << run;
        const auto targets = ServiceTargets(sandbox());
        ASSERT_EQ(targets.size(), 2u) << link;
        EXPECT_NE(targets[1].find("&itemid=544512345020&maxbid=12.50&snipegroup=0&"),
                  std::string::npos)
            << targets[1];
    }
    // The service holds it under its number.
    const CliRun listed = Cli({"list", "--json"});
    // Relies on the last turn of the loop having left its snipe in place: nothing resets the
    // sandbox in between.
    ASSERT_EQ(listed.exitCode, 0) << listed;
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(listed.out)).array();
    // The list also holds the sandbox's other snipes, so the item is searched for rather than
    // expected at a certain row.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const QJsonValue& row) {
        return row.toObject().value("itemId").toString() == "544512345020";
    })) << listed.out;

    struct Refused {
        const char* item;
        // A part of the message that tells this reason from the others.
        const char* said;
    };
    // The short links hold no item number. The next two hold a plausible one but are refused for
    // their scheme. The last number has 20 digits, one above the limit that the message names.
    for (const Refused& c :
         {Refused{"https://ebay.us/AbC12d", "paste the full item link"},
          Refused{"https://ebay.to/3xYz9Qp", "paste the full item link"},
          Refused{"javascript:alert(544512345020)", "only http and https links"},
          Refused{"file:///itm/544512345020", "only http and https links"},
          Refused{"Philippines peso", "holds no item number"},
          Refused{"https://www.ebay.com/itm/12345678901234567890", "more than 19 digits"}}) {
        sandbox().ClearLog();
        const CliRun run = Cli({"add", c.item, "12.50"});
        EXPECT_EQ(run.exitCode, 2) << c.item << run;
        EXPECT_EQ(run.err.rfind("tovak-cli: Item Id: ", 0), 0u) << run;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run;
        // A refused item stops the command before it asks for the settings.
        EXPECT_TRUE(ServiceTargets(sandbox()).empty()) << c.item;
    }
}

TEST_F(CliTest, AddNamesTheCommentsCharactersThatWillNotArriveAndSendsIt)
{
    const CliRun run = Cli(
        {"add", "514512345017", "12.50", "--comment", "Gift for Anna – check the box, ümlaut ok"});
    // Lost characters are a notice, not an error: the add goes out and the exit code stays 0.
    ASSERT_EQ(run.exitCode, 0) << run;
    // The characters are named in the order in which they occur in the comment, each in quotes.
    EXPECT_EQ(run.err.rfind("tovak-cli: Not kept in the comment: \"–\" \"ü\"", 0), 0u) << run;
    EXPECT_NE(run.err.find("Kept: letters A-Z and a-z"), std::string::npos) << run;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run;
    const auto targets = ServiceTargets(sandbox());
    ASSERT_EQ(targets.size(), 2u);
    // Each lost character turns into one space. The dash between two spaces thus gives three %20
    // in a row, and "box, ümlaut" becomes "box,%20%20mlaut", so the rest of the text keeps its
    // place.
    EXPECT_NE(
        targets[1].find("&comment=Gift%20for%20Anna%20%20%20check%20the%20box,%20%20mlaut%20ok"),
        std::string::npos)
        << targets[1];

    // A comment that arrives as typed says nothing.
    sandbox().Reset();
    // Digits and brackets arrive as typed, so standard error has to stay empty; the notice depends
    // on a real loss, not on there being a comment.
    const CliRun plain = Cli({"add", "514512345017", "12.50", "--comment", "for dad (2x)"});
    ASSERT_EQ(plain.exitCode, 0) << plain;
    EXPECT_EQ(plain.err, "");
}

TEST_F(CliTest, AddWithoutMirrorSendsSixAndRefusesWhatTheWindowCannotSend)
{
    // The window's add is the reference here too; with this account neither an offset nor a
    // comment is entered, and the settings supply the offsets.
    SnipeWindows& window = Window(kPlainUser, kPlainPassword);
    window.form1->Edit1->setText("514512345017");
    window.form1->Edit2->setText("12.00");
    sandbox().ClearLog();
    ASSERT_TRUE(tzm::test::RunOnWorker([&] { window.form1->Button9Click(); }));
    const std::string windowAdd = ServiceTargets(sandbox()).front();
    sandbox().Reset();
    sandbox().ClearLog();

    const CliRun run = Cli({"add", "514512345017", "12.00"}, kPlainUser, kPlainPassword);
    ASSERT_EQ(run.exitCode, 0) << run;
    ASSERT_EQ(ServiceTargets(sandbox()).size(), 2u);
    EXPECT_EQ(ServiceTargets(sandbox())[1], windowAdd);
    // The request carries both offsets even without the mirror, each as 6, the default of this
    // account.
    EXPECT_NE(windowAdd.find("&bidoffset=6&bidoffsetmirror=6"), std::string::npos) << windowAdd;

    // The option itself is refused, whatever its value: the mirror offset of 6 is the very number
    // that an add without options sends. Only the account's settings can tell this, so one request
    // has to go out first.
    const std::vector<std::vector<std::string>> refused = {
        {"add", "514512345017", "12.00", "--offset", "8"},
        {"add", "514512345017", "12.00", "--mirror-offset", "6"},
        {"add", "514512345017", "12.00", "--comment", "no comments here"}};
    for (const auto& arguments : refused) {
        sandbox().ClearLog();
        const CliRun bad = Cli(arguments, kPlainUser, kPlainPassword);
        EXPECT_EQ(bad.exitCode, 2) << bad;
        EXPECT_NE(bad.err.find("tovak-cli: "), std::string::npos) << bad;
        // Only the settings retrieval went out.
        EXPECT_EQ(ServiceTargets(sandbox()).size(), 1u) << arguments[3];
    }
}

// Runs four operations in the window and notes the first request of each, then runs the four
// commands and compares the two lists in order.
TEST_F(CliTest, DeletePurgeAndImportsSendTheWindowsRequests)
{
    SnipeWindows& window = Window();
    tzm::TForm1& form = *window.form1;
    // The listing has to finish before the next step, because the row to delete is looked up in
    // the filled grid.
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    const int row = window.RowOf("264712345005");
    ASSERT_GT(row, 0);

    std::vector<std::string> windowTargets;
    sandbox().ClearLog();
    // The delete button works on the selected row, so the selection comes before the click.
    form.SelectGridRow(row);
    QTest::mouseClick(form.Button6, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    // Only the first request after the click is kept, which is the operation itself; anything the
    // window sends after it plays no part in the comparison.
    windowTargets.push_back(ServiceTargets(sandbox()).front());
    sandbox().ClearLog();
    form.PurgeCompletedAuctions1->trigger();
    ASSERT_TRUE(WaitIdle());
    windowTargets.push_back(ServiceTargets(sandbox()).front());
    sandbox().ClearLog();
    form.ImporteBayWatchlist1->trigger();
    ASSERT_TRUE(WaitIdle());
    windowTargets.push_back(ServiceTargets(sandbox()).front());
    sandbox().ClearLog();
    form.ImportTovakWatchlist1->trigger();
    ASSERT_TRUE(WaitIdle());
    windowTargets.push_back(ServiceTargets(sandbox()).front());
    ASSERT_TRUE(errors.Texts().empty());

    // Brings back the snipe that the window deleted, so the program's delete meets the same data.
    sandbox().Reset();
    sandbox().ClearLog();
    // The order must be that in which the window's requests were collected above, as the two lists
    // are compared entry by entry.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"delete", "264712345005"},
                                               {"purge"},
                                               {"import-watchlist"},
                                               {"import-watchlist", "--tovak"}}) {
        const CliRun run = Cli(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments[0] << ": " << run;
        EXPECT_EQ(run.out, "");
    }
    // The log is not cleared between the commands, so four commands must have made exactly four
    // service requests. An extra settings or list request by one of them would fail here.
    EXPECT_EQ(ServiceTargets(sandbox()), windowTargets);
}

TEST_F(CliTest, HostileItemIdStaysInsideItsParameter)
{
    const CliRun deleted = Cli({"delete", "264712345005&purgecompleted=1"});
    // The whole text is taken as one id, which the service refuses, so the exit code is 1 and not
    // that of bad input.
    EXPECT_EQ(deleted.exitCode, 1) << deleted;
    const CliRun priced =
        RunCli({"--config", sandbox().configFile(), "price", "254612345001&item=1"});
    const std::vector<std::string> targets = ServiceTargets(sandbox());
    // The price command talks to the auction site alone, so the delete is the one service request
    // in the log.
    ASSERT_EQ(targets.size(), 1u);
    // The "&" and "=" typed by the user arrive as %26 and %3D, so the purge stays part of the id
    // and does not become a parameter.
    EXPECT_EQ(targets[0],
              "/tvm1.php?username=demo+user%40tovak&password=***"
              "&ditemid=264712345005%26purgecompleted%3D1&application=-tvm201&notags=1");
    const auto pages = PageRequests(sandbox(), "254612345001%26item%3D1");
    ASSERT_FALSE(pages.empty()) << priced;
    // The price page gets the same treatment. Only the first page is checked, as a fetch may go on
    // to others.
    EXPECT_EQ(pages[0].target, "/itm/ws/eBayISAPI.dll?ViewItem&item=254612345001%26item%3D1");
    // The snipe is still there.
    const CliRun listed = Cli({"list", "--json"});
    EXPECT_NE(listed.out.find("\"264712345005\""), std::string::npos);
}

// ---- credentials ------------------------------------------------------------------------------

TEST_F(CliTest, CredentialsComeFromTovakIniAsTheWindowWroteIt)
{
    // The file takes the texts already form-encoded, so the test encodes them before saving.
    ASSERT_EQ(tzm::SaveCredentialsFile({tzm::FormEncode(kDemoUser), tzm::FormEncode(kDemoPassword)},
                                       environment.IniPath())
                  .outcome,
              tzm::CredentialsSave::Written);
    const CliRun run = CliWithoutLogin({"settings"});
    ASSERT_EQ(run.exitCode, 0) << run;
    // The saved name goes into the request unchanged. Encoding it a second time would turn "+"
    // into %2B and "%40" into %2540.
    EXPECT_EQ(ServiceTargets(sandbox()),
              std::vector<std::string>{
                  "/tvm1.php?username=demo+user%40tovak&password=***&getsettings=1&notags=1"});

    // An older file with the scrambled password line reads as well.
    tzm::test::WriteFile(environment.IniPath(), tzm::Scramble(tzm::FormEncode(kPlainUser)) + "\n" +
                                                    tzm::Scramble(tzm::FormEncode(kPlainPassword)) +
                                                    "\n");
    // This file holds the other account. Its mirror is off while the demo account's is on, so the
    // value shows which credentials were used.
    const CliRun scrambled = CliWithoutLogin({"settings", "--json"});
    ASSERT_EQ(scrambled.exitCode, 0) << scrambled;
    EXPECT_NE(scrambled.out.find("\"mirrorEnabled\": false"), std::string::npos) << scrambled;
}

TEST_F(CliTest, TypedCredentialsAreConvertedLikeTheDialogsText)
{
    // Beyond U+00FF is "?" in the dialog too; the service then refuses the name.
    const CliRun run = Cli({"settings"}, "demo user@tovak\xE2\x82\xAC", kDemoPassword);
    EXPECT_EQ(run.exitCode, 1) << run;
    EXPECT_EQ(run.err.rfind("The login was refused, Tovak answered: ", 0), 0u) << run;
    // The settings request, then the listing that tells a refused login apart.
    const auto requests = ServiceTargets(sandbox());
    ASSERT_FALSE(requests.empty());
    // The three bytes of the euro sign become a single "?", sent as %3F. Only the first request is
    // compared, since the listing that follows serves to explain the refusal.
    EXPECT_EQ(requests[0],
              "/tvm1.php?username=demo+user%40tovak%3F&password=***&getsettings=1&notags=1");
    // The password is the first line only; a CR LF line end is no part of it.
    const CliRun crlf = RunCli(
        {"--config", sandbox().configFile(), "--user", kDemoUser, "--password-stdin", "settings"},
        std::string(kDemoPassword) + "\r\nsecond line\n");
    // The login itself is the check: a CR left at the end of the password, or the second line
    // joined to it, would be a wrong password.
    EXPECT_EQ(crlf.exitCode, 0) << crlf;
}

// ---- price ------------------------------------------------------------------------------------

TEST_F(CliTest, PriceOfAnItemFetchesAsThePriceRefreshDoes)
{
    SnipeWindows& window = Window();
    // Fills the grid first, as the price refresh works through the rows of the grid.
    ASSERT_TRUE(tzm::test::RunOnWorker([&] { window.form1->Button3Click(); }));
    sandbox().ClearLog();
    ASSERT_TRUE(tzm::test::RunOnWorker([&] { window.form1->Prices().RunAndReport(); }));
    struct Expect {
        const char* itemId;
        bool usUnavailable;
    };
    // The middle item is not available in the US, so its fetch takes a second page; the other two
    // are done after one.
    for (const Expect& e : {Expect{"254612345001", false}, Expect{"224512345012", true},
                            Expect{"264712345006", false}}) {
        const auto windowPages = Describe(PageRequests(sandbox(), e.itemId));
        // Request 1, and request 4 for a page that is not available in the US.
        ASSERT_EQ(windowPages.size(), e.usUnavailable ? 2u : 1u) << e.itemId;
        // The log cannot be cleared here, since the window's requests for the later items are
        // still read from it. Its size marks where this run's entries begin.
        const auto before = sandbox().Log().size();
        const CliRun run =
            RunCli({"--config", sandbox().configFile(), "price", e.itemId, "--json"});
        ASSERT_EQ(run.exitCode, 0) << run;
        auto all = sandbox().Log();
        std::vector<SandboxProcess::LoggedRequest> cliPages(all.begin() + static_cast<long>(before),
                                                            all.end());
        // All entries after the mark are compared, not just those with the item's id, so a request
        // to the service or for an extra page would fail as well.
        EXPECT_EQ(Describe(cliPages), windowPages) << e.itemId;

        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
        EXPECT_EQ(object.size(), 3);
        EXPECT_EQ(object.value("outcome").toString(), "PriceFound") << run.out;
        EXPECT_EQ(object.value("usUnavailable"), QJsonValue(e.usUnavailable)) << run.out;
        // The price of a running auction can rise between the two fetches, so it only has to be
        // there.
        EXPECT_FALSE(object.value("price").toString().isEmpty()) << run.out;
    }
    // A price that stands still reads the same as the pass wrote it into the grid.
    const CliRun still = RunCli({"--config", sandbox().configFile(), "price", "264712345006"});
    // Column 3 is High Bid, which the price refresh filled above; this item's price does not move,
    // so the texts can be compared exactly.
    EXPECT_EQ(still.out, "outcome: PriceFound\nprice: " +
                             window.Grid().Cell(window.RowOf("264712345006"), 3).toStdString() +
                             "\nusUnavailable: false\n");
}

TEST_F(CliTest, PriceOfAnItemWhosePagesFailIsANetworkFailureWithThePassText)
{
    // All three sites have to fail, because a page from any one of them could still give a price.
    for (const char* op : {"page-us", "page-motors", "page-de"})
        sandbox().Fault(op, "status500");
    const CliRun run = RunCli({"--config", sandbox().configFile(), "price", "254612345001"});
    EXPECT_EQ(run.exitCode, 3) << run;
    // This is the pass's own text, so it comes without the "tovak-cli: " prefix that other
    // failures have.
    EXPECT_EQ(run.err, "Error 281 for 254612345001...\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(CliTest, PriceOfASavedPageReadsItsBytesUpToTheFirstZero)
{
    QTemporaryDir dir;
    // Writes the bytes as they are and returns the path. Each call needs a name of its own, or it
    // would replace an earlier page.
    const auto page = [&dir](const std::string& name, const std::string& bytes) {
        const std::string path = dir.path().toStdString() + "/" + name;
        tzm::test::WriteFile(path, bytes);
        return path;
    };
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // The zero byte is added as a separate character, because a literal turned into a string ends
    // at its first zero. In that case the label comes after the zero and so is not found. The last
    // case shows that the US notice is reported even when no price could be read.
    const Case cases[] = {
        {"<html>Current bid:</span><span itemprop=\"price\">US $12.50</span>",
         "outcome: PriceFound\nprice: 12.50\nusUnavailable: false\n"},
        // Latin-1 bytes as they are: the umlaut of the label matches unconverted.
        {"Verkauft f\xFCr: EUR 3,50", "outcome: PriceFound\nprice: 3,50\nusUnavailable: false\n"},
        {std::string("<html>") + '\0' + "Current bid: US $1.00",
         "outcome: LabelNotFound\nprice: \nusUnavailable: false\n"},
        {"x bid: INR15.00 This item is not available for purchase on eBay United States",
         "outcome: PositionNotFound\nprice: \nusUnavailable: true\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Given without --config and without a login: a saved page needs neither.
        const CliRun run = RunCli({"price", "--page", page("p" + std::to_string(n++), c.bytes)});
        // A page without a price is a valid result and not a failure, so each of these outcomes
        // ends with 0.
        EXPECT_EQ(run.exitCode, 0) << run;
        EXPECT_EQ(run.out, c.expected);
    }
    const CliRun json = RunCli({"price", "--json", "--page", page("json", cases[0].bytes)});
    EXPECT_EQ(
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object(),
        (QJsonObject{{"outcome", "PriceFound"}, {"price", "12.50"}, {"usUnavailable", false}}));

    // A huge page is refused; the same size after a zero byte is never read.
    const std::string huge(17 * 1024 * 1024, 'x');
    const CliRun tooLarge = RunCli({"price", "--page", page("huge", huge)});
    EXPECT_EQ(tooLarge.exitCode, 2) << tooLarge.err;
    EXPECT_NE(tooLarge.err.find("larger than 16 MiB"), std::string::npos) << tooLarge.err;
    // The zero comes after 15 bytes and the 17 MiB behind it do not count, so the limit applies to
    // the text before the zero and not to the size of the file.
    const CliRun cut =
        RunCli({"price", "--page", page("cut", "x bid: GBP 7.00" + std::string(1, '\0') + huge)});
    EXPECT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_EQ(cut.out, "outcome: PriceFound\nprice: 7.00\nusUnavailable: false\n");
}

// ---- upload -----------------------------------------------------------------------------------

TEST_F(CliTest, UploadPostsWhatTheUploadToolPosts)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/backup.csv";
    // The two CR LF line ends matter: if one side sent them as LF and the other as they are, the
    // body sizes compared below would differ by two bytes.
    tzm::test::WriteFile(file, "itemid,maxbid,group,offset,mirroroffset,comment\r\n"
                               "514512345017,12.50,0,8,6,Zoë\r\n");

    SnipeWindows& window = Window();
    // The window's listing is replaced by one that does nothing, so a refresh of the list cannot
    // add requests of its own.
    tzm::test::OverrideOperation(*window.form1, tzm::test::Op::Listing, [] {});
    tzm::UploadTimings timings;
    // A short polling step keeps the wait for the upload brief.
    timings.pollStep = 10ms;
    auto tool = std::make_unique<tzm::TForm7>(window.state, window.form1->endpoints(),
                                              window.form1.get(), timings);
    tzm::ConnectForms(
        {window.form1.get(), nullptr, nullptr, nullptr, nullptr, nullptr, tool.get()});
    // Supplies the path directly, so no file dialog opens and waits for a user.
    tool->SetFileChooser([&file] { return QString::fromStdString(file); });
    tool->show();
    sandbox().ClearLog();
    QTest::mouseClick(tool->Button1, Qt::LeftButton);
    // The button being enabled again is taken as the end of the upload; the check for exactly one
    // POST then confirms that the upload took place.
    ASSERT_TRUE(WaitUntil([&] { return tool->Button1->isEnabled(); }, 30s));
    // Reads the log anew on each call, so the same helper serves the window's run, the program's
    // run and the refused file.
    const auto posts = [] {
        std::vector<SandboxProcess::LoggedRequest> out;
        for (auto& entry : sandbox().Log()) {
            if (entry.method == "POST")
                out.push_back(entry);
        }
        return out;
    };
    const auto windowPosts = posts();
    ASSERT_EQ(windowPosts.size(), 1u);
    // The tool was built from the window's state and main form, so it goes before they do.
    tool.reset();

    sandbox().Reset();
    sandbox().ClearLog();
    const CliRun run = Cli({"upload", file});
    ASSERT_EQ(run.exitCode, 0) << run;
    const auto cliPosts = posts();
    ASSERT_EQ(cliPosts.size(), 1u);
    EXPECT_EQ(Describe(cliPosts[0]), Describe(windowPosts[0]));
    // The boundary is random; its length and so the body's size are not.
    const auto boundaryless = [](const std::string& type) {
        return type.substr(0, type.find("boundary="));
    };
    EXPECT_EQ(boundaryless(cliPosts[0].contentType), boundaryless(windowPosts[0].contentType));
    // The body contains the boundary five times, once for each of the four parts and once at the
    // end. A boundary one character longer would thus already make the body five bytes larger.
    EXPECT_EQ(cliPosts[0].bodySize, windowPosts[0].bodySize);
    EXPECT_EQ(cliPosts[0].target, "/uploadforprocessing.php");

    // Over the upload buffer: refused before anything is sent.
    sandbox().ClearLog();
    // 64000 bytes is the smallest size that is refused; 63999 would still fit.
    tzm::test::WriteFile(file, std::string(64000, 'x'));
    const CliRun tooLarge = Cli({"upload", file});
    EXPECT_EQ(tooLarge.exitCode, 2) << tooLarge;
    EXPECT_EQ(tooLarge.err, "tovak-cli: The backup file " + file +
                                " is too large to upload: its text must stay below 64000 bytes.\n");
    EXPECT_TRUE(posts().empty());
}

// ---- time-left --------------------------------------------------------------------------------

TEST_F(CliTest, TimeLeftFormatsWithTheSkewApplied)
{
    struct Case {
        // Seconds from now to the end of the auction; negative for one that has ended.
        std::int64_t endFromNow;
        std::int32_t skew;
    };
    // A skew of 3600 is far more than the 100 seconds left, so its sign decides the result. 90061
    // seconds are 1 day, 1 hour, 1 minute and 1 second, which gives each unit a value.
    for (const Case c : {Case{3700, 0}, Case{100, -3600}, Case{100, 3600}, Case{-5, 0},
                         Case{90061, 0}, Case{59, 0}}) {
        // The program reads the clock itself at a moment the test cannot know. The time is
        // therefore taken before and after the run, and the text for each second in between is
        // accepted.
        const std::int64_t before = QDateTime::currentSecsSinceEpoch();
        const std::int64_t end = before + c.endFromNow;
        const CliRun run =
            RunCli({"time-left", std::to_string(end), "--skew", std::to_string(c.skew)});
        const std::int64_t after = QDateTime::currentSecsSinceEpoch();
        ASSERT_EQ(run.exitCode, 0) << run;
        std::vector<std::string> possible;
        // When a second passes during the run, before and after differ by one and there are two
        // acceptable texts.
        for (std::int64_t now = before; now <= after; ++now)
            possible.push_back(tzm::FormatTimeLeft(end, tzm::ServiceNow(now, c.skew)) + "\n");
        EXPECT_NE(std::find(possible.begin(), possible.end(), run.out), possible.end())
            << run.out << " for " << c.endFromNow << " / " << c.skew;
    }
    EXPECT_EQ(RunCli({"time-left", "0"}).out, "ENDED\n");
    // "-5" has to be read as the end time and not as an unknown option.
    const CliRun negativeEnd = RunCli({"time-left", "-5"});
    EXPECT_EQ(negativeEnd.out, "ENDED\n") << negativeEnd;
}

// ---- exit codes -------------------------------------------------------------------------------

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    // Handed over as standard input; an empty text means that nothing was typed, which is a case
    // of its own for --password-stdin.
    const char* stdinText;
    int exitCode;
    const char* expected; // in stdout for 0, in stderr otherwise
};

std::ostream& operator<<(std::ostream& os, const UsageCase& c)
{
    return os << c.name;
}

class CliUsageTable : public CliTest, public ::testing::WithParamInterface<UsageCase>
{
};

// None of these reaches the service.
TEST_P(CliUsageTable, EndsWithTheCodeAndAClearMessage)
{
    const UsageCase& c = GetParam();
    // The table of cases is built when the tests are registered, before a sandbox runs, so
    // "CONFIG" stands for the path and is replaced here.
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(argument == "CONFIG" ? sandbox().configFile() : argument);
    const CliRun run = RunCli(arguments, c.stdinText);
    EXPECT_EQ(run.exitCode, c.exitCode) << run;
    // Help belongs to standard output, since it was asked for; each message about an error belongs
    // to standard error.
    const std::string& where = c.exitCode == 0 ? run.out : run.err;
    EXPECT_NE(where.find(c.expected), std::string::npos) << run;
    if (c.exitCode != 0) {
        // A failed command must leave standard output empty, so a script that reads it does not
        // mistake a message for data.
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(ServiceTargets(sandbox()).empty());
}

// Help wins even when the other arguments are wrong, as in "add -h x". A config file that is named
// but cannot be read is an error even for time-left, which runs without one elsewhere.
// NoCredentials depends on the fixture's environment having no tovak.ini. MissingUploadFile gives
// a login, yet the file is found missing before any request goes out.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageTable,
    ::testing::Values(
        UsageCase{"Help", {"--help"}, "", 0, "usage: tovak-cli [--config FILE]"},
        UsageCase{"HelpTellsTheExitCodes", {"--help"}, "", 0, "3  a network or TLS failure"},
        UsageCase{"CommandHelp", {"list", "--help"}, "", 0, "mirrorOffset is null"},
        UsageCase{"CommandHelpBeforeBadArguments", {"add", "-h", "x"}, "", 0, "--mirror-offset S"},
        UsageCase{"NoCommand", {}, "", 2, "no command given"},
        UsageCase{"UnknownCommand", {"frobnicate"}, "", 2, "unknown command \"frobnicate\""},
        UsageCase{"UnknownOption", {"--quiet", "list"}, "", 2, "unknown option --quiet"},
        UsageCase{
            "UnknownCommandOption", {"purge", "--all"}, "", 2, "unknown option --all for purge"},
        UsageCase{"MissingArgument", {"add", "123"}, "", 2, "add needs ITEM and MAXBID"},
        UsageCase{"ExtraArgument", {"delete", "1", "2"}, "", 2, "unexpected argument \"2\""},
        UsageCase{"GroupOutOfRange", {"add", "1", "2", "--group", "11"}, "", 2, "--group must be"},
        UsageCase{"GroupNotANumber",
                  {"add", "1", "2", "--group", "two"},
                  "",
                  2,
                  "--group must be a whole number"},
        UsageCase{
            "OptionTwice", {"price", "1", "--json", "--json"}, "", 2, "--json is given twice"},
        UsageCase{
            "OptionWithoutValue", {"time-left", "5", "--skew"}, "", 2, "--skew needs a value"},
        UsageCase{"EmptyItem", {"delete", ""}, "", 2, "ITEM is empty"},
        UsageCase{"BadEnd", {"time-left", "12x"}, "", 2, "END must be a whole number"},
        UsageCase{
            "EndBeyond32Bits", {"time-left", "99999999999"}, "", 2, "END must be a whole number"},
        UsageCase{"BadSkew",
                  {"time-left", "12", "--skew", "1.5"},
                  "",
                  2,
                  "--skew must be a whole number"},
        UsageCase{"PriceBothWays", {"price", "1", "--page", "x"}, "", 2, "not both"},
        UsageCase{"UserWithoutPasswordStdin",
                  {"--user", "x", "list"},
                  "",
                  2,
                  "--user needs --password-stdin"},
        UsageCase{"PasswordStdinWithoutUser",
                  {"--password-stdin", "list"},
                  "pw\n",
                  2,
                  "--password-stdin needs --user"},
        UsageCase{"NoPasswordOnStdin",
                  {"--config", "CONFIG", "--user", "x", "--password-stdin", "list"},
                  "",
                  2,
                  "no password on standard input"},
        UsageCase{
            "NoCredentials", {"--config", "CONFIG", "list"}, "", 2, "no credentials: tovak.ini"},
        UsageCase{"MissingConfig",
                  {"--config", "/nonexistent/endpoints.ini", "time-left", "1"},
                  "",
                  2,
                  "/nonexistent/endpoints.ini"},
        UsageCase{"MissingPage",
                  {"price", "--page", "/nonexistent/page.html"},
                  "",
                  2,
                  "cannot read the page /nonexistent/page.html"},
        UsageCase{"MissingUploadFile",
                  {"--config", "CONFIG", "--user", "x", "--password-stdin", "upload",
                   "/nonexistent/b.csv"},
                  "pw\n",
                  2,
                  "Could not open the backup file /nonexistent/b.csv"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, TextThatIsNotUtf8IsBadInput)
{
    // The byte FF cannot occur in UTF-8. The text is refused while the arguments are read, which
    // is why the message ends with the hint about --help.
    const CliRun item = RunCli({"delete", "12\xFF"});
    EXPECT_EQ(item.exitCode, 2) << item;
    EXPECT_EQ(item.err, "tovak-cli: ITEM is not valid UTF-8\nTry 'tovak-cli --help'.\n");

    const CliRun password = RunCli(
        {"--config", sandbox().configFile(), "--user", kDemoUser, "--password-stdin", "settings"},
        "s3cret\xFF pass\n");
    EXPECT_EQ(password.exitCode, 2) << password;
    // The exact comparison also shows that the message does not repeat what was typed as the
    // password.
    EXPECT_EQ(password.err, "tovak-cli: the password is not valid UTF-8\n");
    // Stands at the end and so covers both runs: neither one sent a request.
    EXPECT_TRUE(ServiceTargets(sandbox()).empty());
}

TEST_F(CliTest, RefusalsExitOneWithTheWindowsMessage)
{
    // The window's message for the same refusal, from its error box.
    SnipeWindows& window = Window();
    // The mirror's answer lacks its marker, which makes the window show the error that serves as
    // the reference text.
    sandbox().Fault("listmirror", "nomarker");
    ASSERT_TRUE(tzm::test::RunOnWorker([&] { window.form1->Button3Click(); }));
    ASSERT_EQ(errors.Texts().size(), 1u);
    const std::string windowMessage = errors.Texts()[0];

    // Set once more, so that the program's listing meets the same answer as the window's did.
    sandbox().Fault("listmirror", "nomarker");
    const CliRun mirror = Cli({"list"});
    EXPECT_EQ(mirror.exitCode, 1) << mirror;
    // The same text, as UTF-8.
    EXPECT_EQ(mirror.err, QString::fromLatin1(windowMessage.c_str()).toStdString() + "\n");
    // The main list had already been read, but a listing without its mirror part prints no rows at
    // all.
    EXPECT_EQ(mirror.out, "");

    // A wrong password is named as the window's login names it, in every command that logs in.
    for (const char* command : {"list", "settings"}) {
        // Both commands begin with the settings, so a wrong password has to lead to the same
        // message whichever of them is used.
        const CliRun wrong = Cli({command}, kDemoUser, "wrong");
        EXPECT_EQ(wrong.exitCode, 1) << wrong;
        EXPECT_EQ(wrong.err, "The login was refused, Tovak answered: "
                             "ERROR: invalid username or password\n\n")
            << command;
        EXPECT_EQ(wrong.out, "") << command;
    }
    // An answer without the marker that the listing does not repeat is still the settings'.
    sandbox().Fault("settings", "nomarker");
    // The login is good here and only the settings answer is at fault, so the message must speak
    // of the settings and not of a refused login.
    const CliRun settingsOnly = Cli({"settings"});
    EXPECT_EQ(settingsOnly.exitCode, 1) << settingsOnly;
    EXPECT_EQ(settingsOnly.err.rfind("Could not get user country, using default\n", 0), 0u)
        << settingsOnly;

    // A delete asks for no settings first, so the wrong password shows up as the answer to the
    // delete and is reported in the words of that command.
    const CliRun deleted = Cli({"delete", "999"}, kDemoUser, "wrong");
    EXPECT_EQ(deleted.exitCode, 1) << deleted;
    EXPECT_EQ(deleted.err,
              "Could not delete item, API returned: ERROR: invalid username or password\n\n");

    sandbox().Fault("purge", "nomarker");
    const CliRun purged = Cli({"purge"});
    EXPECT_EQ(purged.exitCode, 1) << purged;
    EXPECT_EQ(purged.err.rfind("Could not purge completed items, API returned: ", 0), 0u) << purged;

    sandbox().Fault("clock", "garbage");
    const CliRun clock = Cli({"list"});
    EXPECT_EQ(clock.exitCode, 1) << clock;
    // An answer did arrive but held no usable time, so this counts as a refusal with code 1 and
    // not as a network failure.
    EXPECT_EQ(clock.err, "Could not get current time: error code 489\n");
}

TEST_F(CliTest, AnEchoedPasswordIsMaskedLikeTheWindowMasksIt)
{
    // Answers that repeat the request, password and all, on every path to standard error: the
    // refusal message and the --verbose status texts.
    struct EchoCase {
        const char* operation;
        std::vector<std::string> arguments;
    };
    // The add runs with and without --verbose: without it only the final message can show the
    // answer, with it the status texts can too.
    const std::vector<EchoCase> cases = {
        {"settings", {"--verbose", "list"}},
        {"delete", {"--verbose", "delete", "254612345001"}},
        {"add", {"--verbose", "add", "254612345001", "25.00"}},
        {"add", {"add", "254612345001", "25.00"}},
    };
    for (const EchoCase& c : cases) {
        // Starts each case afresh, so that an echo set for an earlier operation cannot affect this
        // one.
        sandbox().Reset();
        sandbox().Fault(c.operation, "echo");
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.operation << run;
        // Shows that the echoed request really reached standard error. Without this the two checks
        // below would also pass on an empty text.
        EXPECT_NE(run.err.find("you sent /tvm1.php?username=demo+user%40tovak&password=***&"),
                  std::string::npos)
            << c.operation << run;
        EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << c.operation << run;
        EXPECT_EQ(run.err.find("pass&"), std::string::npos) << c.operation << run;
    }
}

TEST_F(CliTest, NetworkFailuresExitThreeAndSayWhatFailed)
{
    sandbox().Fault("listmain", "reset");
    const CliRun reset = Cli({"list"});
    EXPECT_EQ(reset.exitCode, 3) << reset;
    // Only the beginning is fixed here; the reason that follows comes from the broken connection
    // and is left open.
    EXPECT_EQ(reset.err.rfind("tovak-cli: Fetching snipes from Tovak main failed: ", 0), 0u)
        << reset;

    sandbox().Fault("add", "status500");
    const CliRun add = Cli({"add", "514512345017", "1.00"});
    EXPECT_EQ(add.exitCode, 3) << add;
    EXPECT_EQ(add.err, "tovak-cli: Adding item failed: The server answered HTTP 500\n") << add;

    // A redirect is final; a failing server is asked again, as the window does; a refusal ends
    // the upload at once with its reason.
    sandbox().Fault("upload", "status302");
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/b.csv";
    tzm::test::WriteFile(file, "itemid\n");
    // With "status302" the upload ends as a network failure; the redirect is not followed to
    // another address.
    const CliRun upload = Cli({"upload", file});
    EXPECT_EQ(upload.exitCode, 3) << upload;
    EXPECT_EQ(upload.err.rfind("tovak-cli: Could not upload snipes: ", 0), 0u) << upload;
    // Drops the POST of the redirected upload, so the count below covers the next run alone.
    sandbox().ClearLog();
    sandbox().Fault("upload", "status500");
    const CliRun refusedUpload = Cli({"upload", file});
    EXPECT_EQ(refusedUpload.exitCode, 1) << refusedUpload;
    // A refusal is the service's answer, said as the other refusals are.
    EXPECT_EQ(refusedUpload.err.rfind("Could not upload snipes, API returned: ERROR", 0), 0u)
        << refusedUpload;
    std::size_t posts = 0;
    for (const auto& entry : sandbox().Log())
        posts += entry.method == "POST" ? 1 : 0;
    // One POST that was answered with 500 and one repeat, whose refusal ended the upload. A third
    // would mean that a refusal is tried again.
    EXPECT_EQ(posts, 2u);

    // Nobody listens: the endpoints point at the ports of a sandbox that has gone.
    const std::string closedConfig = dir.path().toStdString() + "/closed.ini";
    {
        // Lives only inside this block: its config text is read while it runs, and its ports are
        // closed by the time the program uses them.
        SandboxProcess gone;
        std::string text = tzm::test::ReadFile(gone.configFile());
        const std::string goneCa = gone.caFile();
        // Puts the running sandbox's CA file in place of the one that goes away, so the connection
        // is what fails and not the reading of a file. The search starts at the front again after
        // each replacement, so it ends only if the new path does not contain the old one.
        for (std::size_t at = text.find(goneCa); at != std::string::npos; at = text.find(goneCa))
            text.replace(at, goneCa.size(), sandbox().caFile());
        tzm::test::WriteFile(closedConfig, text);
    }
    // Calls RunCli directly, because Cli() would add the config of the sandbox that is still
    // running.
    const CliRun refused =
        RunCli({"--config", closedConfig, "--user", kDemoUser, "--password-stdin", "purge"},
               std::string(kDemoPassword) + "\n");
    EXPECT_EQ(refused.exitCode, 3) << refused;
    EXPECT_EQ(refused.err.rfind("tovak-cli: Connecting to Tovak failed: ", 0), 0u) << refused;
    // The price command needs no login, and its message names the auction site instead of the
    // service.
    const CliRun noPages = RunCli({"--config", closedConfig, "price", "1"});
    EXPECT_EQ(noPages.exitCode, 3) << noPages;
    EXPECT_EQ(noPages.err.rfind("tovak-cli: Connecting to the auction site failed: ", 0), 0u)
        << noPages;
}

TEST_F(CliTest, PriceFollowsSecureRedirectsWithinTheAuctionSitesOnly)
{
    // Fetches the item without a redirect first, so a failure further down can be put down to the
    // redirects and not to the item.
    const CliRun direct = RunCli({"--config", sandbox().configFile(), "price", "254612345001"});
    ASSERT_EQ(direct.exitCode, 0) << direct;
    ASSERT_EQ(direct.out.rfind("outcome: PriceFound\nprice: ", 0), 0u) << direct;
    struct Case {
        const char* kind;
        // How many times the redirect is given before the page itself would come: five are
        // followed, a sixth is not.
        int count;
        bool read; // else every request fails and the pass says 281
    };
    // The "redirect-http" and "redirect-foreign" cases must fail at their first redirect, so there
    // it is the target that counts and not the number.
    for (const Case c : {Case{"redirect-https", 5, true}, Case{"redirect-other-host", 1, true},
                         Case{"redirect-https", 6, false}, Case{"redirect-http", 1, false},
                         Case{"redirect-foreign", 1, false}}) {
        SCOPED_TRACE(std::string(c.kind) + " x" + std::to_string(c.count));
        sandbox().Reset();
        // Set for all three sites, or a case meant to fail could still get its price from a site
        // without a redirect.
        for (const char* op : {"page-us", "page-motors", "page-de"})
            sandbox().Fault(op, c.kind, c.count);
        const CliRun run = RunCli({"--config", sandbox().configFile(), "price", "254612345001"});
        if (c.read) {
            EXPECT_EQ(run.exitCode, 0) << run;
            // The price itself moves while the auction runs.
            EXPECT_EQ(run.out.rfind("outcome: PriceFound\nprice: ", 0), 0u) << run;
        } else {
            EXPECT_EQ(run.exitCode, 3) << run;
            // A redirect that is not followed gives the same text as pages that answer with an
            // error.
            EXPECT_EQ(run.err, "Error 281 for 254612345001...\n");
        }
    }
}

// Runs a service command and a price fetch against certificates whose dates are past or still to
// come; both must give the date as the reason.
TEST(CliTlsTest, AnExpiredCertificateIsReportedAsExpired)
{
    for (const auto& [validity, text] : std::vector<std::pair<std::string, std::string>>{
             {"expired", "The server's certificate has expired"},
             {"future", "The server's certificate is not valid yet"}}) {
        // The certificate is chosen when the sandbox starts, so each validity needs a sandbox of
        // its own and the shared one cannot be used.
        tzm::test::SandboxOptions options;
        options.certValidity = validity;
        SandboxProcess sandbox(options);
        const CliRun run = RunCli(
            {"--config", sandbox.configFile(), "--user", kDemoUser, "--password-stdin", "settings"},
            std::string(kDemoPassword) + "\n");
        EXPECT_EQ(run.exitCode, 3) << run;
        EXPECT_NE(run.err.find(text), std::string::npos) << run;
        // A wrong date must not be described as missing trust, which would send the user looking
        // for the wrong cause.
        EXPECT_EQ(run.err.find("not trusted"), std::string::npos) << run;
        const CliRun price = RunCli({"--config", sandbox.configFile(), "price", "254612345001"});
        EXPECT_EQ(price.exitCode, 3) << price;
        EXPECT_NE(price.err.find(text), std::string::npos) << price;
        // The handshake comes before the request, so an empty log shows that neither the login nor
        // the page request was sent.
        EXPECT_TRUE(sandbox.Log().empty());
    }
}

TEST(CliTlsTest, AnUntrustedCertificateIsANetworkFailure)
{
    tzm::test::SandboxOptions options;
    // The certificate is signed by itself, so the check of its issuer fails although its dates are
    // not the subject here.
    options.selfSigned = true;
    SandboxProcess untrusted(options);
    const CliRun run = RunCli(
        {"--config", untrusted.configFile(), "--user", kDemoUser, "--password-stdin", "settings"},
        std::string(kDemoPassword) + "\n");
    EXPECT_EQ(run.exitCode, 3) << run;
    EXPECT_NE(run.err.find("certificate"), std::string::npos) << run;
    // As the connection ended before the first request, the password was not sent to this server.
    EXPECT_TRUE(untrusted.Log().empty());
}

} // namespace
