// The snipe operations (listing, add, delete, purge, edit, imports) against tovak-sandbox over
// HTTPS: the exact requests in the sandbox's log, what the grid shows afterwards, and every way
// an answer can fail.

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SandboxSuite.h"
#include "SnipeTestUtil.h"
#include "service/RequestFrame.h"
#include "snipes/ListingParser.h"
#include "snipes/TimeLeft.h"
#include "text/ActivityLog.h"
#include "text/Latin1.h"

using namespace std::chrono_literals;
using tzm::test::ErrorRecorder;
using tzm::test::RunOnWorker;
using tzm::test::SandboxProcess;
using tzm::test::ServiceTargets;
using tzm::test::SnipeWindows;
using tzm::test::WaitUntil;

namespace
{

// Drives the main window and the edit dialog through their click handlers against a local HTTPS
// sandbox, and checks each operation from both sides: the requests the sandbox logged, and what
// the grid, status panel, input row and message boxes show afterwards. Handlers run either
// directly through RunOnWorker or by a click whose request flag and controls the test polls until
// the work is over. The fixture resets the sandbox and logs in with new windows before each test.
// A fault has to be armed after any preparatory listing that would use it up.
constexpr const char* kData = R"({
  "items": [
    {"id": "55504", "title": "Ended camera", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": -3600},
    {"id": "12345", "title": "Brass telescope", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 3600},
    {"id": "912345", "title": "Lot 12345 and more", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 7200},
    {"id": "55501", "title": "Grouped lens", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 10800},
    {"id": "55502", "title": "Grouped body", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 14400},
    {"id": "55503", "title": "Group one item", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 18000},
    {"id": "66601", "title": "Done 1", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": -600},
    {"id": "66602", "title": "Done 2", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": -300},
    {"id": "66603", "title": "Open 3", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 1000},
    {"id": "66604", "title": "Open 4", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2000},
    {"id": "66605", "title": "Open 5", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 3000},
    {"id": "77701", "title": "Watched", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 5000},
    {"id": "77702", "title": "Listed on Tovak", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 6000},
    {"id": "777001", "title": "Fresh item", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 9000}
  ],
  "accounts": [
    {"username": "list user", "password": "list pass", "offsetMain": 8, "offsetMirror": 6,
     "comments": true, "mirror": true,
     "snipes": [
       {"item": "55504", "maxBid": "30.00", "group": "0", "offsetMain": 12, "offsetMirror": 15,
        "status": "WON", "mirrorStatus": "NOT NEEDED - WON ON MAIN", "comment": "ended one"},
       {"item": "12345", "maxBid": "50.00", "group": "0", "offsetMain": 8, "offsetMirror": 6,
        "comment": "telescope note"},
       {"item": "912345", "maxBid": "60.00", "group": "0", "offsetMain": 10, "offsetMirror": 3},
       {"item": "55501", "maxBid": "70.00", "group": "2/1", "offsetMain": 8},
       {"item": "55502", "maxBid": "80.00", "group": "3", "offsetMain": 8},
       {"item": "55503", "maxBid": "90.00", "group": "1", "offsetMain": 8}
     ],
     "watchlist": [{"item": "77701", "maxBid": "11.00"}],
     "tovakList": [{"item": "77702", "maxBid": "12.00"}]},
    {"username": "empty user", "password": "empty pass", "comments": true, "mirror": true},
    {"username": "purge user", "password": "purge pass",
     "snipes": [
       {"item": "66601", "maxBid": "1.00", "group": "0"}, {"item": "66602", "maxBid": "1.00", "group": "0"},
       {"item": "66603", "maxBid": "1.00", "group": "0"}, {"item": "66604", "maxBid": "1.00", "group": "0"},
       {"item": "66605", "maxBid": "1.00", "group": "0"}
     ]},
    {"username": "plain user", "password": "plain pass",
     "snipes": [{"item": "12345", "maxBid": "5.00", "group": "0"}]}
  ]
})";

// The login part of a request as the sandbox's log shows it: the space in "list user" travels as +
// and the password is masked as ***. Tests with another account spell out their own, such as
// username=purge+user.
const std::string kListUser = "username=list+user&password=***";
const std::string kClockTarget = "/tvm1.php?getcurrenttime=1&application=-tvm201&notags=1";

// Joins the parts without a separator, so keys has to start with its own &. Targets are compared
// as whole strings, which makes the order of the parameters part of each expectation.
std::string Target(const std::string& user, const std::string& keys)
{
    return "/tvm1.php?" + user + keys;
}

// The three requests of a complete listing, in order. Only the main request depends on the
// comments setting. The mirror request is expected with the mirror switched off as well: the plain
// user's add then counts 1 + 3 = 4 requests.
std::vector<std::string> ListingTargets(const std::string& user, bool comments)
{
    return {kClockTarget,
            Target(user, std::string("&listsnipesmain=1&application=-tvm201&notags=1") +
                             (comments ? "&includecomments=1" : "")),
            Target(user, "&listsnipesmirror=1&application=-tvm201&notags=1")};
}

// Works on its own copy of a, so calls can be nested to chain phases. An edit, for instance, is
// Concat(Concat({delete, add}, listing), listing), which gives 2 + 3 + 3 = 8 targets.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Row numbers in the tests follow the end times of "list user": 1 is 55504, 2 is 12345, 3 is
// 912345, and 4 to 6 are 55501, 55502 and 55503. Snipe rows start at 1, so six snipes give a
// GridRowCount of 7. Adding a snipe to that account or changing an endsIn shifts the numbers many
// tests rely on.
class SnipeOperationsTest : public tzm::test::SandboxSuite<SnipeOperationsTest>
{
public:
    // A negative endsIn makes an auction that has already ended, which is what the purge removes.
    // The values are relative, so the data doesn't go stale with the calendar.
    static tzm::test::SandboxData SuiteData() { return {kData}; }

protected:
    void SetUp() override
    {
        // Comes before the windows are built and logged in, so that snipes added, faults armed or
        // requests logged by an earlier test can't show up in this one.
        sandbox().Reset();
        windows = std::make_unique<SnipeWindows>(tzm::test::EndpointsOf(sandbox()));
        windows->LogIn("list user", "list pass");
        windows->Settings(true, true);
    }
    // Members are destroyed in reverse order, which would take errors away before windows.
    // Resetting windows here lets them shut down while the recorder still exists.
    void TearDown() override { windows.reset(); }

    tzm::TForm1& form() { return *windows->form1; }
    tzm::AppState& state() { return windows->state; }
    tzm::SnipeGridModel& grid() { return windows->Grid(); }

    // The listing as the refresh worker runs it.
    void List()
    {
        // A failed ASSERT leaves only this helper, not the calling test. The test is marked as
        // failed but runs on, so later checks may report follow-up errors.
        ASSERT_TRUE(RunOnWorker([this] { form().Button3Click(); }));
        // The status texts are queued; let them arrive.
        QCoreApplication::processEvents();
    }
    // "Add Snipe" as the user clicks it: the runner's add worker carries it out, its listing
    // included, and gives the controls back.
    bool ClickAdd()
    {
        // The click only starts the add, so the wait needs both signs: the request flag cleared
        // and the button usable again. An add refused for its values satisfies them too. A timeout
        // gives false, so callers wrap the call in ASSERT_TRUE.
        form().Button1Click();
        return WaitUntil(
            [&] { return state().AddRequested.load() == 0 && form().Button1->isEnabled(); }, 60s);
    }
    // With the preparatory listing out of the log, index 0 of ServiceTargets is the first request
    // of the operation under test.
    void ListAndClearLog()
    {
        List();
        sandbox().ClearLog();
    }
    // Every cell and per-row value; column 6 stands in as the end time behind it, since the
    // countdown rewrites its text meanwhile.
    std::vector<std::vector<std::string>> Cells()
    {
        std::vector<std::vector<std::string>> cells;
        // Starts at 1 because row 0 holds no snipe.
        for (int r = 1; r < grid().GridRowCount(); ++r) {
            const tzm::GridRow& row = *grid().Row(r);
            std::vector<std::string> out;
            for (int c = 0; c < grid().columnCount(); ++c)
                out.push_back(c == 6 ? std::to_string(row.endTime) : row.cells[c].toStdString());
            // The offsets and the group number are kept beside the cell texts. Including them
            // catches a listing that left the visible texts alone but changed the values behind
            // them.
            for (std::int32_t value : {row.mainOffset, row.mirrorOffset, row.groupNumber})
                out.push_back(std::to_string(value));
            out.push_back(row.comment.toStdString());
            cells.push_back(out);
        }
        return cells;
    }
    // Column 6 as of now, allowing for a second that passed since the listing.
    bool TimeToEndIsCurrent(int gridRow)
    {
        // A missing row gives false, since the null check comes first in the condition. A cell
        // written at second 100 still passes when checked at 101, through the now - 1 comparison,
        // but it isn't given more time than that.
        const tzm::GridRow* row = grid().Row(gridRow);
        const std::int64_t now = form().ServiceNowSeconds();
        return row != nullptr &&
               (row->cells[6] == tzm::FromLatin1(tzm::FormatTimeLeft(row->endTime, now)) ||
                row->cells[6] == tzm::FromLatin1(tzm::FormatTimeLeft(row->endTime, now - 1)));
    }
    // The sandbox's service clock now, from its admin state.
    long long SandboxServiceNow()
    {
        const std::string json = sandbox().State();
        // A plain text search instead of a JSON parser: it finds the quoted key, skips the colon
        // and any spaces, and lets stoll read up to the first character that is no digit. A
        // missing key gives -1, which the caller's ASSERT_GT(t0, 0) turns into a failure.
        std::size_t at = json.find("\"serviceNow\"");
        if (at == std::string::npos)
            return -1;
        at = json.find(':', at);
        while (at < json.size() && (json[at] == ':' || json[at] == ' '))
            ++at;
        return std::stoll(json.substr(at));
    }
    // The group is given as an index, which is also the number sent: index 2 goes out as
    // snipegroup=2. The offsets are looked up by their text. findText returns -1 for a text that
    // isn't offered, and index -1 leaves the box without a choice, which is how the tests produce
    // a missing offset by passing "".
    void TypeInputRow(const QString& id, const QString& maxBid, int group, const QString& main,
                      const QString& mirror, const QString& comment)
    {
        form().Edit1->setText(id);
        form().Edit2->setText(maxBid);
        form().ComboBox1->setCurrentIndex(group);
        form().ComboBox2->setCurrentIndex(form().ComboBox2->findText(main));
        form().ComboBox3->setCurrentIndex(form().ComboBox3->findText(mirror));
        form().Edit3->setText(comment);
    }

    std::unique_ptr<SnipeWindows> windows;
    // Collects the texts of message boxes and answers the confirmation questions. The answer is
    // yes unless a test calls Answer(false), so a plain Button6Click goes through to the delete.
    ErrorRecorder errors;
};

// ---- listing ---------------------------------------------------------------------------------

TEST_F(SnipeOperationsTest, ListingOnOneConnectionFillsRowsWithGroupsAndMirrorMerge)
{
    List();
    const auto log = tzm::test::ServiceLog(sandbox());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(ServiceTargets(sandbox()), ListingTargets(kListUser, true));
    // The remote port is the client's end of the connection. Three equal ports mean that the
    // clock, main and mirror requests shared one connection instead of each opening its own.
    EXPECT_EQ(log[0].remotePort, log[1].remotePort);
    EXPECT_EQ(log[1].remotePort, log[2].remotePort);
    EXPECT_TRUE(errors.Texts().empty());
    EXPECT_EQ(form().StatusText(1), "");

    // Listed by end time; the id 12345 also stands inside 912345 and in its title.
    const std::vector<std::vector<QString>> expected = {
        {"55504", "Ended camera", "Not grouped", "20.00", "30.00", "12/15", "ENDED", "WON",
         "NOT NEEDED - WON ON MAIN", "ended one"},
        {"12345", "Brass telescope", "Not grouped", "", "50.00", "8/6", "", "SCHEDULED",
         "SCHEDULED", "telescope note"},
        {"912345", "Lot 12345 and more", "Not grouped", "", "60.00", "10/3", "", "SCHEDULED",
         "SCHEDULED", ""},
        {"55501", "Grouped lens", "Group 2 (left to win 1)", "", "70.00", "8", "", "SCHEDULED",
         "N/A", ""},
        {"55502", "Grouped body", "Group 3", "", "80.00", "8", "", "SCHEDULED", "N/A", ""},
        {"55503", "Group one item", "Group 1", "", "90.00", "8", "", "SCHEDULED", "N/A", ""},
    };
    ASSERT_EQ(grid().GridRowCount(), 7);
    for (int r = 1; r <= 6; ++r) {
        for (int c = 0; c < 10; ++c) {
            // The expected table has blanks for the price and the countdown of running auctions,
            // since both change, and those cells are checked separately. Row 1 has ended, so its
            // "20.00" and "ENDED" are fixed and compared like any other cell.
            if (c == 3 && r > 1)
                EXPECT_FALSE(grid().Cell(r, c).isEmpty()); // the price of a running auction
            else if (c == 6 && r > 1)
                EXPECT_TRUE(TimeToEndIsCurrent(r)) << grid().Cell(r, 6).toStdString();
            else
                EXPECT_EQ(grid().Cell(r, c), expected[r - 1][c]) << r << "," << c;
        }
    }
    // The numbers behind the texts have to agree with them: the "8/6" shown for this row is stored
    // as a main offset of 8 and a mirror offset of 6.
    const tzm::GridRow* telescope = grid().Row(2);
    EXPECT_EQ(telescope->mainOffset, 8);
    EXPECT_EQ(telescope->mirrorOffset, 6);
    EXPECT_EQ(telescope->comment, "telescope note");
    EXPECT_EQ(grid().Row(3)->mirrorOffset, 3);
    EXPECT_EQ(grid().Row(5)->groupNumber, 3);
}

TEST_F(SnipeOperationsTest, ListingWithoutCommentsShowsNoneOfTheEarlierComments)
{
    // The first listing runs with comments on and puts "telescope note" into row 2. Without it,
    // the empty cell checked later would prove nothing about leftovers.
    List();
    // Set directly in the state, so the next listing is the first to notice it. Its main request
    // then has to go out without includecomments.
    state().CommentsEnabled = false;
    sandbox().ClearLog();
    List();
    EXPECT_EQ(ServiceTargets(sandbox()), ListingTargets(kListUser, false));
    EXPECT_EQ(grid().Cell(2, 0), "12345");
    // The record carried no comment, so the row shows and hints none.
    EXPECT_EQ(grid().Cell(2, 9), "");
    EXPECT_EQ(grid().Row(2)->comment, "");
    EXPECT_EQ(grid().Cell(2, 8), "SCHEDULED");
}

TEST_F(SnipeOperationsTest, ALoginLeavesNothingOfThePreviousAccount)
{
    List();
    // Clicking the row puts its comment into the grid hint, which is a second place, besides the
    // cells, where something of the old account could linger.
    form().SelectGridRow(2); // 12345, "telescope note"
    form().StringGrid1Click();
    ASSERT_EQ(form().GridHintText(), "telescope note");

    // The other account has the same item, without comments.
    windows->LogIn("plain user", "plain pass");
    windows->Settings(false, false);
    // Between the login and its first listing the grid holds a single row with an empty id, so the
    // old rows are gone before any request is sent.
    EXPECT_EQ(windows->ItemIds(), std::vector<QString>{""});
    EXPECT_EQ(form().GridHintText(), "");
    List();
    // This account has only one snipe, so 12345 now stands in row 1, where 55504 stood before,
    // instead of in row 2.
    const int row = windows->RowOf("12345");
    ASSERT_EQ(row, 1);
    EXPECT_EQ(grid().Row(row)->comment, "");
    EXPECT_EQ(grid().Cell(row, 9), "");
    EXPECT_EQ(grid().Cell(row, 4), "5.00");
    EXPECT_EQ(form().GridHintText(), "");
    // The hint was already empty before this click. Clicking the row makes the form take the hint
    // from the row itself, which would bring out a comment kept behind an empty cell.
    form().SelectGridRow(row);
    form().StringGrid1Click();
    EXPECT_EQ(form().GridHintText(), "");
    // Rows the earlier, longer listing filled hold nothing either.
    for (int r = 1; r < grid().GridRowCount(); ++r)
        EXPECT_EQ(grid().Row(r)->comment, "") << r;
}

TEST_F(SnipeOperationsTest, ListingRunsOnTheGuiThreadToo)
{
    // Called directly on the test's own thread instead of through RunOnWorker. A handler that
    // waited for the GUI thread to process something would hang here.
    form().Button3Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid().GridRowCount(), 7);
    EXPECT_EQ(ServiceTargets(sandbox()).size(), 3u);
}

// A difference of less than two seconds either way counts as no skew. From two seconds on it is
// taken whole, not reduced by the tolerance: 1 gives 0, 2 gives 2 and -2 gives -2.
struct SkewCase {
    int localAhead; // local clock minus the service's clock answer
    int skew;
};

class ClockSkewTable : public SnipeOperationsTest, public ::testing::WithParamInterface<SkewCase>
{
};

TEST_P(ClockSkewTable, TwoSecondRule)
{
    // The local clock is pinned relative to the sandbox's clock; a run across a second
    // boundary of the sandbox is repeated.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const long long t0 = SandboxServiceNow();
        ASSERT_GT(t0, 0);
        // The local clock is a fixed value that doesn't tick during the listing, so the difference
        // from the sandbox's clock is exactly localAhead as long as the sandbox stays within the
        // second t0.
        form().SetLocalClock([t0] { return t0 + GetParam().localAhead; });
        // None of the expected skews is 12345. A listing that forgot to store its result would
        // therefore fail even in the cases that expect 0.
        state().ClockSkew = 12345;
        List();
        // If the sandbox moved on to t0 + 1 meanwhile, the measured difference may be one second
        // off and the attempt says nothing about the rule. It is repeated, up to ten times in all.
        if (SandboxServiceNow() != t0)
            continue;
        EXPECT_EQ(state().ClockSkew.load(), GetParam().skew);
        // The time left is counted on the service clock.
        const tzm::GridRow* row = grid().Row(2);
        ASSERT_NE(row, nullptr);
        // With the local clock 600 ahead, the skew of 600 is taken off again and the countdown
        // runs from t0. With it 1 ahead, the skew stays 0 and the countdown runs from t0 + 1, so
        // the tolerated second remains visible in the text.
        EXPECT_EQ(row->cells[6], tzm::FromLatin1(tzm::FormatTimeLeft(
                                     row->endTime, t0 + GetParam().localAhead - GetParam().skew)));
        return;
    }
    FAIL() << "the sandbox's clock never stood still for one listing";
}

INSTANTIATE_TEST_SUITE_P(Rule, ClockSkewTable,
                         ::testing::Values(SkewCase{0, 0}, SkewCase{1, 0}, SkewCase{-1, 0},
                                           SkewCase{2, 2}, SkewCase{-2, -2}, SkewCase{600, 600}));

TEST_F(SnipeOperationsTest, AnswerWithoutSeparatorEmptiesTheGridToOneRow)
{
    List();
    ASSERT_EQ(grid().GridRowCount(), 7);
    windows->LogIn("empty user", "empty pass");
    List();
    EXPECT_TRUE(errors.Texts().empty());
    // A listing without snipes is no error: no box appears, and the grid keeps one blank row
    // instead of none. Code that walks the rows therefore has to cope with an empty id.
    EXPECT_EQ(grid().rowCount(), 1);
    EXPECT_EQ(grid().ListedRowCount(), 1);
    for (int c = 0; c < 9; ++c)
        EXPECT_TRUE(grid().Cell(1, c).isEmpty()) << c;
}

TEST_F(SnipeOperationsTest, ThreeRowsAfterFive)
{
    windows->LogIn("purge user", "purge pass");
    windows->Settings(false, false);
    List();
    // Five snipes and row 0 make 6. The purge takes out 66601 and 66602, whose auctions have
    // ended, which leaves 3 + 1 = 4.
    ASSERT_EQ(grid().GridRowCount(), 6);
    // Button10Click sends the purge and nothing more. That is why the purge is the last target in
    // the log, and why the test has to list again to see the result.
    ASSERT_TRUE(RunOnWorker([this] { form().Button10Click(); }));
    EXPECT_EQ(ServiceTargets(sandbox()).back(),
              Target("username=purge+user&password=***",
                     "&purgecompleted=1&application=-tvm201&notags=1"));
    List();
    EXPECT_TRUE(errors.Texts().empty());
    EXPECT_EQ(grid().GridRowCount(), 4);
    EXPECT_EQ(windows->ItemIds(), (std::vector<QString>{"66603", "66604", "66605"}));
    // Without the mirror every row reads N/A there and shows its main offset only.
    for (int r = 1; r <= 3; ++r) {
        // The data gives this account no offsets at all, so the 6 is what the service reports by
        // default.
        EXPECT_EQ(grid().Cell(r, 8), "N/A");
        EXPECT_EQ(grid().Cell(r, 5), "6");
    }
}

// Cases that end in a message box. For the two listing requests these are answers that arrived but
// weren't accepted. For the clock request an HTTP 500 belongs here too, with the same text as a
// bad answer, whereas the listing requests report it in the status panel, as TransportCase
// describes.
struct RefusalCase {
    const char* op;
    const char* kind;
    const char* messageStart;
    std::size_t requests; // how far the listing got
};

class ListingRefusalTable : public SnipeOperationsTest,
                            public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(ListingRefusalTable, ReportsAndLeavesTheGridExactlyAsItWas)
{
    List();
    // Taken after a good listing, so there is something to lose: a listing that cleared or partly
    // filled the grid before it noticed the refusal would differ from this copy.
    const auto before = Cells();
    sandbox().ClearLog();
    // A fault affects one request of its operation. Armed before the first List, it would be spent
    // there and the snapshot would be taken of the wrong state.
    sandbox().Fault(GetParam().op, GetParam().kind);
    List();
    EXPECT_EQ(Cells(), before);
    EXPECT_EQ(ServiceTargets(sandbox()).size(), GetParam().requests);
    const auto texts = errors.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(GetParam().messageStart, 0), 0u) << texts[0];
    // Matters for the "huge" answer, which doesn't fit: the text has to be cut so that it leaves
    // one character of the message buffer free.
    EXPECT_LE(texts[0].size(), tzm::kMessageBufferSize - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ListingRefusalTable,
    ::testing::Values(
        RefusalCase{"clock", "status500", "Could not get current time: error code 489", 1},
        RefusalCase{"clock", "truncated", "Could not get current time: error code 489", 1},
        RefusalCase{"clock", "nomarker", "Could not get current time: error code 489", 1},
        RefusalCase{"clock", "empty", "Could not get current time: error code 489", 1},
        RefusalCase{"listmain", "nomarker",
                    "Could not get item list, API returned: \n|#!#|55504|#!#|", 2},
        RefusalCase{"listmain", "empty", "Could not get item list, API returned: ", 2},
        RefusalCase{"listmain", "garbage", "Could not get item list, API returned: ", 2},
        RefusalCase{"listmain", "huge", "Could not get item list, API returned: ", 2},
        RefusalCase{"listmirror", "nomarker",
                    "Could not get item list from mirror, API returned: \n", 3},
        RefusalCase{"listmirror", "empty",
                    "Could not get item list from mirror, API returned: ", 3}));

TEST_F(SnipeOperationsTest, WrongCredentialsShowTheAnswerWhole)
{
    List();
    // A wrong password isn't noticed at the login. It comes out when the main listing is asked
    // for, and the service's ERROR line is then quoted whole, including its newline.
    windows->LogIn("list user", "wrong");
    List();
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{
                  "Could not get item list, API returned: ERROR: invalid username or password\n"});
    // The login itself put the previous account's rows away; the refused listing shows none.
    EXPECT_EQ(windows->ItemIds(), std::vector<QString>{""});
}

TEST_F(SnipeOperationsTest, MirrorRefusalComesAfterTheClockWasRenewed)
{
    // Far larger than any difference to be expected between two clocks on one machine. If the
    // absolute skew is below it afterwards, the clock answer was applied before the mirror request
    // failed, and the refusal did not undo it.
    state().ClockSkew = 5000;
    sandbox().Fault("listmirror", "nomarker");
    List();
    EXPECT_EQ(errors.Texts().size(), 1u);
    EXPECT_LT(std::abs(state().ClockSkew.load()), 5000);
    // A refusal is reported in its box only. The status panel is kept for failures of the
    // connection and for listings that were cut short.
    EXPECT_EQ(form().StatusText(1), "");
}

// Cases where the listing ends with a text in the status panel and no box. requests counts
// everything logged up to that point. In the import table this includes the import itself, so the
// same failing operation has a higher number there.
struct TransportCase {
    const char* op;
    const char* kind;
    const char* statusStart;
    std::size_t requests;
};

class ListingTransportTable : public SnipeOperationsTest,
                              public ::testing::WithParamInterface<TransportCase>
{
};

TEST_P(ListingTransportTable, EndsQuietlyWithTheFailureInThePanel)
{
    List();
    const auto before = Cells();
    sandbox().ClearLog();
    // Only the next request of this operation fails. The listing at the end of the test needs no
    // reset of the sandbox to succeed.
    sandbox().Fault(GetParam().op, GetParam().kind);
    List();
    EXPECT_TRUE(errors.Texts().empty());
    EXPECT_EQ(Cells(), before);
    EXPECT_EQ(form().StatusText(1).toStdString().rfind(GetParam().statusStart, 0), 0u)
        << form().StatusText(1).toStdString();
    EXPECT_EQ(ServiceTargets(sandbox()).size(), GetParam().requests);
    // The next listing works again.
    List();
    // A good listing also has to remove the old failure text, or the panel would go on reporting a
    // problem that is over.
    EXPECT_EQ(form().StatusText(1), "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ListingTransportTable,
    ::testing::Values(
        TransportCase{"listmain", "status500", "Fetching snipes from Tovak main failed: ", 2},
        TransportCase{"listmain", "status302", "Fetching snipes from Tovak main failed: ", 2},
        TransportCase{"listmain", "reset", "Fetching snipes from Tovak main failed: ", 2},
        TransportCase{"listmirror", "status500", "Fetching snipes from Tovak mirror failed: ", 3},
        TransportCase{"listmirror", "reset", "Fetching snipes from Tovak mirror failed: ", 3}));

TEST_F(SnipeOperationsTest, TruncatedMainAnswerKeepsTheRowsBeforeTheCut)
{
    sandbox().Fault("listmain", "truncated");
    List();
    EXPECT_TRUE(errors.Texts().empty());
    // The account has six snipes, and the cut fell into the last, 55503. The complete records
    // before it are kept, so the status text is the only sign that the grid isn't the whole list.
    EXPECT_EQ(windows->ItemIds(),
              (std::vector<QString>{"55504", "12345", "912345", "55501", "55502"}));
    EXPECT_EQ(form().StatusText(1), "The listing was cut short");
}

TEST_F(SnipeOperationsTest, TruncatedMirrorAnswerMergesWhatArrived)
{
    sandbox().Fault("listmirror", "truncated");
    List();
    EXPECT_TRUE(errors.Texts().empty());
    ASSERT_EQ(grid().GridRowCount(), 7);
    EXPECT_EQ(grid().Cell(1, 8), "NOT NEEDED - WON ON MAIN");
    EXPECT_EQ(grid().Cell(2, 8), "SCHEDULED");
    // The last mirror record (912345) was cut.
    EXPECT_EQ(grid().Cell(3, 8), "N/A");
    // Without its mirror record a row looks like a snipe that isn't on the mirror: "N/A" as its
    // status and "10" instead of "10/3" as its offsets.
    EXPECT_EQ(grid().Cell(3, 5), "10");
    EXPECT_EQ(form().StatusText(1), "The mirror listing was cut short");
}

// ---- add -------------------------------------------------------------------------------------

TEST_F(SnipeOperationsTest, AddSendsTheRowInOrderThenListsAndResetsTheRow)
{
    ListAndClearLog();
    // Group, offsets and comment differ from a blank row so that each shows up in the request. The
    // semicolon isn't kept: it turns into a space, and with the space after it the request carries
    // %20%20.
    TypeInputRow("777001", "25.00", 2, "8", "10", "Great item; must win");
    ASSERT_TRUE(ClickAdd());
    EXPECT_TRUE(errors.Texts().empty());
    EXPECT_EQ(
        ServiceTargets(sandbox()),
        Concat({Target(kListUser, "&itemid=777001&maxbid=25.00&snipegroup=2&application=-tvm201"
                                  "&notags=1&bidoffset=8&bidoffsetmirror=10"
                                  "&comment=Great%20item%20%20must%20win")},
               ListingTargets(kListUser, true)));
    const int row = windows->RowOf("777001");
    // RowOf gives 0 for a snipe that isn't listed, so a found row is always greater than 0.
    ASSERT_GT(row, 0);
    EXPECT_EQ(grid().Cell(row, 2), "Group 2");
    EXPECT_EQ(grid().Cell(row, 4), "25.00");
    EXPECT_EQ(grid().Cell(row, 9), "Great item  must win");
    EXPECT_EQ(state().AddRequested.load(), 0);
    EXPECT_EQ(form().Edit1->text(), "");
    EXPECT_EQ(form().Edit2->text(), "0.00");
    EXPECT_EQ(form().Edit3->text(), "");
    // The reset covers the item, bid, comment and group. The two offsets stay at the 8 and 10 just
    // used, ready for the next add.
    EXPECT_EQ(form().ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form().ComboBox2->currentText(), "8");
    EXPECT_EQ(form().ComboBox3->currentText(), "10");
}

TEST_F(SnipeOperationsTest, CommentKeepsItsPlusSignsOnTheService)
{
    ListAndClearLog();
    TypeInputRow("777001", "25.00", 0, "8", "6", "1+1=2 C++");
    // Button9Click is the add step that the click normally hands to the worker. It runs the
    // listing too, which is why the new row can be looked up below without another List.
    ASSERT_TRUE(RunOnWorker([this] { form().Button9Click(); }));
    EXPECT_TRUE(errors.Texts().empty());
    const auto targets = ServiceTargets(sandbox());
    ASSERT_FALSE(targets.empty());
    // A bare + in a query is read as a space, so it has to travel as %2B to survive. The = is not
    // kept but replaced by a space, so "1+1=2 C++" comes back as "1+1 2 C++".
    EXPECT_NE(targets[0].find("&comment=1%2B1%202%20C%2B%2B"), std::string::npos) << targets[0];
    // What the service stored, as the next listing brings it back.
    const int row = windows->RowOf("777001");
    ASSERT_GT(row, 0);
    EXPECT_EQ(grid().Cell(row, 9), "1+1 2 C++");
}

TEST_F(SnipeOperationsTest, AddWithoutMirrorAndCommentsSendsFixedMirrorOffsetAndNoComment)
{
    windows->LogIn("plain user", "plain pass");
    windows->Settings(false, false);
    ListAndClearLog();
    TypeInputRow("777001", "9.99", 0, "6", "N/A", "never sent");
    ASSERT_TRUE(RunOnWorker([this] { form().Button9Click(); }));
    const auto targets = ServiceTargets(sandbox());
    // One add and the three requests of the listing that follows it.
    ASSERT_EQ(targets.size(), 4u);
    // The input row shows "N/A" for the mirror, yet the request still carries a number for it. The
    // comment parameter is left out altogether instead of being sent empty, although the field had
    // a text.
    EXPECT_EQ(targets[0],
              Target("username=plain+user&password=***",
                     "&itemid=777001&maxbid=9.99&snipegroup=0&application=-tvm201&notags=1"
                     "&bidoffset=6&bidoffsetmirror=6"));
    EXPECT_GT(windows->RowOf("777001"), 0);
}

TEST_F(SnipeOperationsTest, HostileValuesStayInsideTheirParameter)
{
    ListAndClearLog();
    // An item text that carries a parameter holds no item number: it is not sent at all.
    TypeInputRow("1&maxbid=999", "5,25", 0, "8", "6", "a&b=c");
    ASSERT_TRUE(RunOnWorker([this] { form().Button9Click(); }));
    EXPECT_TRUE(ServiceTargets(sandbox()).empty());
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0].rfind("Item Id: \"1&maxbid=999\" holds no item number", 0), 0u)
        << errors.Texts()[0];

    errors.Clear();
    // The decimal comma is sent as a point, so 5,25 becomes 5.25. In the comment, & and = are
    // replaced by spaces before encoding, so "a&b=c" arrives as the single value "a b c" and can't
    // start a parameter of its own.
    TypeInputRow("777001", "5,25", 0, "8", "6", "a&b=c");
    ASSERT_TRUE(RunOnWorker([this] { form().Button9Click(); }));
    const auto targets = ServiceTargets(sandbox());
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets[0], Target(kListUser, "&itemid=777001&maxbid=5.25&snipegroup=0"
                                            "&application=-tvm201&notags=1&bidoffset=8"
                                            "&bidoffsetmirror=6&comment=a%20b%20c"));
    EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(SnipeOperationsTest, AddFromATypedOrPastedLinkSendsTheBareNumber)
{
    List();
    // The comment parameter is present but empty: comments are switched on, and nothing was typed.
    const std::string add = Target(kListUser, "&itemid=777001&maxbid=25.00&snipegroup=0"
                                              "&application=-tvm201&notags=1&bidoffset=8"
                                              "&bidoffsetmirror=6&comment=");
    struct Entry {
        QString link;
        bool paste; // else typed key by key
    };
    // The three forms put the number in different places: after a title and before a query and
    // fragment, at the end of a short path, and in an item parameter. The digits in hash=item3b4f
    // of the first link must not be taken for it.
    for (const Entry& entry :
         {Entry{QStringLiteral("https://www.ebay.co.uk/itm/Fresh-Item-Boxed/777001?hash=item3b4f:"
                               "g:abcAAOSw&var=0#vi-desc"),
                false},
          Entry{QStringLiteral("https://m.ebay.de/itm/777001"), true},
          Entry{QStringLiteral("https://cgi.ebay.com.au/ws/eBayISAPI.dll?ViewItem&item=777001"),
                true}}) {
        // Takes 777001 out of the list again. Without this, the second pass would be refused
        // because the item is already there.
        sandbox().Reset();
        ListAndClearLog();
        errors.Clear();
        // Empties the item field, so the keys or the paste that follow make up its whole text. The
        // focus has to be on the field for the key events to act as they would for a user.
        TypeInputRow(QString(), "25.00", 0, "8", "6", QString());
        form().Edit1->setFocus();
        if (entry.paste) {
            QGuiApplication::clipboard()->setText(entry.link);
            QTest::keyClick(form().Edit1, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(form().Edit1, entry.link);
        }
        // The field has to hold the complete link, neither shortened nor rewritten. The number is
        // taken out of it when the add is sent, not while it is typed.
        ASSERT_EQ(form().Edit1->text(), entry.link);
        ASSERT_TRUE(ClickAdd());
        EXPECT_TRUE(errors.Texts().empty()) << entry.link.toStdString();
        const auto targets = ServiceTargets(sandbox());
        ASSERT_FALSE(targets.empty()) << entry.link.toStdString();
        EXPECT_EQ(targets[0], add) << entry.link.toStdString();
        EXPECT_GT(windows->RowOf("777001"), 0);
        EXPECT_EQ(form().Edit1->text(), "");
    }
}

TEST_F(SnipeOperationsTest, AddOfATextWithoutAnItemNumberSendsNothingAndSaysSo)
{
    ListAndClearLog();
    struct Entry {
        const char* typed;
        const char* said; // a piece of the message
    };
    // The javascript and file entries both contain 777001, but the scheme is judged before any
    // digits are looked for. The two web links have an accepted scheme and no usable number, so
    // they get a hint to paste the full link instead.
    for (const Entry& entry :
         {Entry{"vintage brass telescope", "holds no item number"},
          Entry{"https://ebay.us/AbC12d", "paste the full item link"},
          Entry{"https://www.ebay.com/itm/Brass-Telescope", "paste the full item link"},
          Entry{"javascript:alert(777001)", "only http and https links"},
          Entry{"file:///itm/777001", "only http and https links"},
          Entry{"", "enter an item number"}}) {
        errors.Clear();
        TypeInputRow(QString::fromUtf8(entry.typed), "25.00", 0, "8", "6", "keep me");
        // The wait succeeds here too, because a refused row also clears the add request and gives
        // the button back.
        ASSERT_TRUE(ClickAdd());
        ASSERT_EQ(errors.Texts().size(), 1u) << entry.typed;
        EXPECT_EQ(errors.Texts()[0].rfind("Item Id: ", 0), 0u) << errors.Texts()[0];
        EXPECT_NE(errors.Texts()[0].find(entry.said), std::string::npos) << errors.Texts()[0];
        EXPECT_TRUE(ServiceTargets(sandbox()).empty()) << entry.typed;
        // The row keeps what was typed, to be corrected.
        EXPECT_EQ(form().Edit1->text(), QString::fromUtf8(entry.typed));
        EXPECT_EQ(form().Edit3->text(), "keep me");
    }
}

TEST_F(SnipeOperationsTest, AddAndEditCheckTheirValuesBeforeAnythingIsSent)
{
    ListAndClearLog();
    struct BadRow {
        const char* maxBid;
        const char* main;
        const char* mirror;
        const char* field;
    };
    // "1,250" is refused, although a comma is taken as the decimal sign in "5,25". The rows with
    // an empty offset leave that box without a choice. Each message starts with the name of the
    // field to correct.
    for (const BadRow& bad :
         {BadRow{"1,250", "8", "6", "Max Bid: "}, BadRow{"-5", "8", "6", "Max Bid: "},
          BadRow{"10&x=1", "8", "6", "Max Bid: "}, BadRow{"25.00", "", "6", "Offset (Main): "},
          BadRow{"25.00", "8", "", "Offset (Mirror): "}}) {
        errors.Clear();
        TypeInputRow("777001", bad.maxBid, 0, bad.main, bad.mirror, "keep me");
        ASSERT_TRUE(ClickAdd());
        ASSERT_EQ(errors.Texts().size(), 1u) << bad.maxBid;
        EXPECT_EQ(errors.Texts()[0].rfind(bad.field, 0), 0u) << errors.Texts()[0];
        EXPECT_TRUE(ServiceTargets(sandbox()).empty()) << bad.maxBid;
        // The row keeps the values to be corrected.
        EXPECT_EQ(form().Edit2->text(), bad.maxBid);
        EXPECT_EQ(form().Edit1->text(), "777001");
    }

    // The edit dialog refuses before its delete: nothing is sent and it stays open.
    errors.Clear();
    form().SelectGridRow(2);
    // The dialog has to be visible beforehand, or the later check that it stayed open would say
    // nothing.
    windows->form4->show();
    windows->form4->FormShow(form().SelectedSnipe().value());
    // Written as a number, but beyond the range of a double, which ends near 1.8e308. A check that
    // only looked at the form of the text would let it through.
    windows->form4->Edit2->setText("1e309");
    windows->form4->Button1Click();
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0].rfind("Max Bid: ", 0), 0u) << errors.Texts()[0];
    EXPECT_EQ(state().EditRequested.load(), 0);
    EXPECT_TRUE(windows->form4->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(ServiceTargets(sandbox()).empty());
    // The refusal left the dialog open, so the test closes it itself.
    windows->form4->reject();
}

TEST_F(SnipeOperationsTest, CommentFieldsNameTheCharactersTheAddWillChange)
{
    List();
    const QString comment = QString::fromUtf8("Gift for Anna – check the box, ümlaut ok");
    form().SelectGridRow(2);
    windows->form4->FormShow(form().SelectedSnipe().value());
    // The main window and the edit dialog have to give the same hint, because an edit sends its
    // comment through an add as well.
    for (QLineEdit* field : {form().Edit3, windows->form4->Edit3}) {
        field->setText(QStringLiteral("for dad (2x)"));
        EXPECT_TRUE(field->toolTip().contains(QStringLiteral("Kept as typed: letters A-Z")))
            << field->toolTip().toStdString();
        field->setText(comment);
        EXPECT_TRUE(
            field->toolTip().startsWith(QString::fromUtf8("Not kept in the comment: \"–\" \"ü\"")))
            << field->toolTip().toStdString();
        // 300 characters exceed the limit by 44, and the hint says so while the text is still in
        // the field.
        field->setText(QString(300, QLatin1Char('a')));
        EXPECT_TRUE(field->toolTip().contains(QStringLiteral("Only the first 256 characters")))
            << field->toolTip().toStdString();
    }
}

TEST_F(SnipeOperationsTest, RefusedAddIsShownThenListsAndResetsAnyway)
{
    ListAndClearLog();
    // The item is already in the list, so the service itself refuses the add after all local
    // checks have passed.
    TypeInputRow("12345", "99.00", 0, "8", "6", "");
    ASSERT_TRUE(ClickAdd());
    EXPECT_EQ(
        errors.Texts(),
        std::vector<std::string>{
            "Could not add item, API returned: ERROR: item 12345 is already in your snipe list\n"});
    // The refusal was a definite answer, so the add still runs its listing, 1 + 3 requests, and
    // clears the row. A request that failed without an answer stops after 1 and keeps the row.
    EXPECT_EQ(ServiceTargets(sandbox()).size(), 4u);
    EXPECT_EQ(form().Edit1->text(), "");
    EXPECT_EQ(state().AddRequested.load(), 0);
}

TEST_F(SnipeOperationsTest, FailedAddRequestEndsBeforeTheListingAndKeepsTheRow)
{
    ListAndClearLog();
    TypeInputRow("777001", "25.00", 3, "8", "6", "keep me");
    sandbox().Fault("add", "status500");
    ASSERT_TRUE(RunOnWorker([this] { form().Button9Click(); }));
    QCoreApplication::processEvents();
    // The user asked for it, so the failure is a box, not only a status text.
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{
                  "Could not add item 777001: the connection to Tovak failed (the server answered "
                  "HTTP 500). Tovak may have carried it out: the list shows what it holds after a "
                  "refresh."});
    // Only the add was sent. Its outcome is unknown, so there is no listing, and the input row
    // keeps its values for another try.
    EXPECT_EQ(ServiceTargets(sandbox()).size(), 1u);
    EXPECT_EQ(form().StatusText(1).toStdString().rfind("Adding item failed: ", 0), 0u);
    EXPECT_EQ(form().Edit1->text(), "777001");
    EXPECT_EQ(form().ComboBox1->currentIndex(), 3);
    EXPECT_EQ(form().Edit3->text(), "keep me");
}

TEST_F(SnipeOperationsTest, AddAnswerWithoutItsMarkerIsARefusal)
{
    ListAndClearLog();
    TypeInputRow("777001", "25.00", 0, "8", "6", "");
    sandbox().Fault("add", "nomarker");
    ASSERT_TRUE(RunOnWorker([this] { form().Button9Click(); }));
    // The service did add it, but its answer lacked the marker.
    ASSERT_EQ(errors.Texts().size(), 1u);
    // The text after the colon is the answer itself, without the marker that would have made it a
    // success. A missing marker counts as a refusal whatever else the answer says.
    EXPECT_EQ(errors.Texts()[0], "Could not add item, API returned:  777001\n");
}

// ---- delete and purge ------------------------------------------------------------------------

TEST_F(SnipeOperationsTest, DeleteActsOnTheSnipeChosenWhenAsked)
{
    List();
    form().SelectGridRow(3); // 912345
    // The click fixes which snipe is meant. The request is carried out later on a worker, so
    // reading the selection at that point would delete 12345 instead.
    form().Button6Click();
    form().SelectGridRow(2); // chosen later: must not matter
    ASSERT_TRUE(WaitUntil(
        [&] { return state().DeleteRequested.load() == 0 && windows->ControlsEnabled(); }));
    const auto targets = ServiceTargets(sandbox());
    // Three requests from the listing at the start, then the delete and its own listing of three.
    // The delete is therefore at index 3.
    ASSERT_EQ(targets.size(), 3u + 4u);
    EXPECT_EQ(targets[3], Target(kListUser, "&ditemid=912345&application=-tvm201&notags=1"));
    EXPECT_EQ(windows->RowOf("912345"), 0);
    EXPECT_GT(windows->RowOf("12345"), 0);
    EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(SnipeOperationsTest, RefusedDeleteAndPurgeShowTheirMessages)
{
    ListAndClearLog();
    tzm::ChosenSnipe nothing; // no item id, but listed for this login
    nothing.login = form().ShownLogin();
    // Hands the delete step its snipe directly. Button6Click would stop at its own check for a
    // selection, and the service's refusal could never be seen.
    form().SetChosenSnipe(nothing);
    ASSERT_TRUE(RunOnWorker([this] { form().Button5Click(); }));
    sandbox().Fault("purge", "nomarker");
    ASSERT_TRUE(RunOnWorker([this] { form().Button10Click(); }));
    // The two spaces in "item  is" surround the empty id. Both texts quote the service's answer to
    // the end, so they close with its newline.
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{
                  "Could not delete item, API returned: ERROR: item  is not in your snipe list\n",
                  "Could not purge completed items, API returned: \n"}));
    EXPECT_EQ(ServiceTargets(sandbox()),
              (std::vector<std::string>{
                  Target(kListUser, "&ditemid=&application=-tvm201&notags=1"),
                  Target(kListUser, "&purgecompleted=1&application=-tvm201&notags=1")}));
}

// ---- the selection ---------------------------------------------------------------------------

TEST_F(SnipeOperationsTest, DeletedSnipeLeavesNoSelectionForASecondDelete)
{
    List();
    form().SelectGridRow(3); // 912345, with 55501 below it
    form().Button6Click();
    ASSERT_TRUE(WaitUntil(
        [&] { return state().DeleteRequested.load() == 0 && windows->ControlsEnabled(); }));
    ASSERT_EQ(windows->RowOf("912345"), 0);
    ASSERT_EQ(windows->RowOf("55501"), 3);
    // 0 stands for no selection. Row 3 now holds 55501, so a selection kept by row number would
    // point the next Delete at a snipe the user never chose.
    EXPECT_EQ(form().SelectedGridRow(), 0);

    sandbox().ClearLog();
    form().Button6Click();
    EXPECT_EQ(state().DeleteRequested.load(), 0);
    EXPECT_EQ(form().StatusText(1), "Nothing was deleted: select the snipe to delete first.");
    ASSERT_TRUE(WaitUntil([&] { return windows->ControlsEnabled(); }));
    EXPECT_TRUE(ServiceTargets(sandbox()).empty());
    EXPECT_GT(windows->RowOf("55501"), 0);
    // Only the first Delete asked, naming its snipe.
    const auto questions = errors.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].text.find("912345 \"Lot 12345 and more\""), std::string::npos)
        << questions[0].text;
}

TEST_F(SnipeOperationsTest, SelectionMovesWithItsSnipe)
{
    List();
    form().SelectGridRow(2); // 12345
    // A snipe that ends sooner comes in above it.
    TypeInputRow("66603", "5.00", 0, "8", "6", "");
    ASSERT_TRUE(RunOnWorker([this] { form().Button9Click(); }));
    ASSERT_EQ(windows->RowOf("12345"), 3);
    EXPECT_EQ(form().SelectedGridRow(), 3);
}

TEST_F(SnipeOperationsTest, CancelledDeleteAndPurgeSendNothing)
{
    List();
    sandbox().ClearLog();
    // From here on every confirmation is declined, so neither click may set its request flag or
    // disable the controls.
    errors.Answer(false);
    form().SelectGridRow(2);
    form().Button6Click();
    form().PurgeCompletedAuctions1Click();
    EXPECT_EQ(state().DeleteRequested.load(), 0);
    EXPECT_EQ(state().PurgeRequested.load(), 0);
    EXPECT_TRUE(windows->ControlsEnabled());
    EXPECT_EQ(errors.Questions().size(), 2u);
    EXPECT_TRUE(ServiceTargets(sandbox()).empty());
}

// ---- edit ------------------------------------------------------------------------------------

TEST_F(SnipeOperationsTest, EditDeletesAddsAndListsTwice)
{
    List();
    form().SelectGridRow(2); // 12345
    windows->form4->FormShow(form().SelectedSnipe().value());
    windows->form4->Edit2->setText("40.00");
    windows->form4->ComboBox3->setCurrentIndex(3); // 10
    windows->form4->Edit3->setText("edited");
    // Cleared only now, so that the delete of the edit is the first request in the log.
    sandbox().ClearLog();
    windows->form4->Button1Click();
    ASSERT_TRUE(
        WaitUntil([&] { return state().EditRequested.load() == 0 && windows->ControlsEnabled(); }));
    EXPECT_TRUE(errors.Texts().empty());
    // An edit is a delete followed by an add of the changed snipe. The add lists on its own, and
    // the edit lists once more at the end, which makes eight requests.
    EXPECT_EQ(ServiceTargets(sandbox()),
              Concat(Concat({Target(kListUser, "&ditemid=12345&application=-tvm201&notags=1"),
                             Target(kListUser,
                                    "&itemid=12345&maxbid=40.00&snipegroup=0&application=-tvm201"
                                    "&notags=1&bidoffset=8&bidoffsetmirror=10&comment=edited")},
                            ListingTargets(kListUser, true)),
                     ListingTargets(kListUser, true)));
    const int row = windows->RowOf("12345");
    ASSERT_GT(row, 0);
    EXPECT_EQ(grid().Cell(row, 4), "40.00");
    EXPECT_EQ(grid().Cell(row, 5), "8/10");
    EXPECT_EQ(grid().Cell(row, 9), "edited");
    EXPECT_EQ(form().Edit1->text(), "");
}

TEST_F(SnipeOperationsTest, RefusedEditedAddPutsTheSnipeBackAsItWas)
{
    List();
    form().SelectGridRow(2); // 12345: 50.00, not grouped, 8/6, "telescope note"
    windows->form4->FormShow(form().SelectedSnipe().value());
    // Through the client's checks, but longer than the service takes.
    windows->form4->Edit2->setText("00000000045.00");
    sandbox().ClearLog();
    windows->form4->Button1Click();
    ASSERT_TRUE(
        WaitUntil([&] { return state().EditRequested.load() == 0 && windows->ControlsEnabled(); }));
    // One box for the edit, what became of the snipe; why the add failed goes to the status bar
    // and the activity log.
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{
                  "The edit was not applied: the snipe keeps its previous values."}));
    bool logged = false;
    for (const tzm::ActivityEntry& entry : tzm::SessionLog().Entries())
        logged = logged || (entry.kind == tzm::ActivityKind::Status &&
                            entry.text == "Could not add item, API returned: ERROR: invalid "
                                          "maximum bid\n");
    EXPECT_TRUE(logged);
    const auto targets = ServiceTargets(sandbox());
    // Index 0 is the delete, 1 the refused add and 2 the add that puts the old snipe back. The
    // number of listings after that isn't what this test is about, so only the minimum is
    // required.
    ASSERT_GE(targets.size(), 3u);
    EXPECT_EQ(targets[2],
              Target(kListUser,
                     "&itemid=12345&maxbid=50.00&snipegroup=0&application=-tvm201"
                     "&notags=1&bidoffset=8&bidoffsetmirror=6&comment=telescope%20note"));
    const int row = windows->RowOf("12345");
    ASSERT_GT(row, 0);
    EXPECT_EQ(grid().Cell(row, 4), "50.00");
    EXPECT_EQ(grid().Cell(row, 5), "8/6");
    EXPECT_EQ(grid().Cell(row, 9), "telescope note");
}

TEST_F(SnipeOperationsTest, FailedEditedAddPutsAGroupedSnipeBack)
{
    List();
    form().SelectGridRow(5); // 55502: 80.00, group 3, main offset 8
    windows->form4->FormShow(form().SelectedSnipe().value());
    windows->form4->Edit2->setText("85.00");
    sandbox().ClearLog();
    // Hits the first add only. The add that restores the snipe is the second one and goes through.
    sandbox().Fault("add", "status500");
    windows->form4->Button1Click();
    ASSERT_TRUE(
        WaitUntil([&] { return state().EditRequested.load() == 0 && windows->ControlsEnabled(); }));
    EXPECT_EQ(
        errors.Texts(),
        std::vector<std::string>{"The edit was not applied: the snipe keeps its previous values."});
    const auto targets = ServiceTargets(sandbox());
    ASSERT_EQ(targets.size(), 3u + 3u); // delete, failed add, restore, one listing
    // The restored values are those of the row, not of the dialog: 80.00 and group 3. The row
    // shows no mirror offset, but the request still needs a number there and carries 6.
    EXPECT_EQ(targets[2],
              Target(kListUser, "&itemid=55502&maxbid=80.00&snipegroup=3&application=-tvm201"
                                "&notags=1&bidoffset=8&bidoffsetmirror=6&comment="));
    const int row = windows->RowOf("55502");
    ASSERT_GT(row, 0);
    EXPECT_EQ(grid().Cell(row, 2), "Group 3");
    EXPECT_EQ(grid().Cell(row, 4), "80.00");
    // The add ended without an answer, so the edited values are still in the input row.
    EXPECT_EQ(form().Edit2->text(), "85.00");
}

TEST_F(SnipeOperationsTest, RefusedDeleteNeedsNoRestore)
{
    List();
    form().SelectGridRow(2);
    windows->form4->FormShow(form().SelectedSnipe().value());
    sandbox().ClearLog();
    sandbox().Fault("delete", "nomarker"); // the service deleted it, the answer lacks the marker
    windows->form4->Edit2->setText("55.00");
    windows->form4->Button1Click();
    ASSERT_TRUE(
        WaitUntil([&] { return state().EditRequested.load() == 0 && windows->ControlsEnabled(); }));
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{"Could not delete item, API returned: \n"});
    // The edit goes on to its add although the delete was reported as refused. The service had in
    // fact removed the snipe, so the add succeeds with the new bid and there is nothing to put
    // back.
    EXPECT_EQ(grid().Cell(windows->RowOf("12345"), 4), "55.00");
}

// ---- imports ---------------------------------------------------------------------------------

TEST_F(SnipeOperationsTest, ImportsRunInOrderOnTheWorker)
{
    ListAndClearLog();
    form().ImporteBayWatchlist1Click();
    // The controls are disabled within the click itself, before the worker has finished, so no
    // second operation can be started in between.
    EXPECT_FALSE(windows->ControlsEnabled());
    ASSERT_TRUE(WaitUntil([&] { return windows->ControlsEnabled(); }));
    // How many the service imported, as its answer says.
    EXPECT_EQ(form().StatusText(1), "Importing eBay watchlist... 1 imported");
    EXPECT_GT(windows->RowOf("77701"), 0);
    form().ImportTovakWatchlist1Click();
    ASSERT_TRUE(WaitUntil([&] { return windows->ControlsEnabled(); }));
    EXPECT_EQ(form().StatusText(1), "Importing Tovak list... 1 imported");
    EXPECT_GT(windows->RowOf("77702"), 0);
    EXPECT_TRUE(errors.Texts().empty());
    // Each import is followed by its own listing, and the second import starts only after the
    // first one's listing is over.
    EXPECT_EQ(ServiceTargets(sandbox()),
              Concat(Concat({Target(kListUser, "&importwatchlist=1&application=-tvm201&notags=1")},
                            ListingTargets(kListUser, true)),
                     Concat({Target(kListUser, "&importtovaklist=1&application=-tvm201&notags=1")},
                            ListingTargets(kListUser, true))));
    // Again: all of them are already snipes, and it says so.
    form().ImportTovakWatchlist1Click();
    ASSERT_TRUE(WaitUntil([&] { return windows->ControlsEnabled(); }));
    EXPECT_EQ(form().StatusText(1), "Importing Tovak list... 0 imported");
}

TEST_F(SnipeOperationsTest, RefusedImportIsJudgedOverTheRefreshedGrid)
{
    windows->LogIn("empty user", "empty pass");
    int rowsAtMessage = -1;
    bool enabledAtMessage = false;
    QString statusAtMessage;
    // The hook notes the state at the moment the box is raised. Looking afterwards couldn't tell
    // whether the grid was refreshed before or after the message. The -1 set above can't be a real
    // row count, so a hook that never ran is noticed.
    errors.Hook([&](const std::string&) {
        rowsAtMessage = grid().rowCount();
        enabledAtMessage = windows->ControlsEnabled();
        statusAtMessage = form().StatusText(1);
    });
    List();
    form().ImporteBayWatchlist1Click();
    ASSERT_TRUE(WaitUntil([&] { return !errors.Texts().empty(); }));
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{"Could not get item list, error returned: ERROR: no eBay "
                                       "account is linked to this Tovak account\n"});
    // The test's own listing, the import, and the listing after it: a refused import still
    // refreshes the grid.
    EXPECT_EQ(ServiceTargets(sandbox()).size(), 3u + 1u + 3u);
    EXPECT_EQ(rowsAtMessage, 1);
    EXPECT_TRUE(enabledAtMessage);
    // The refusal carries no count of imported items, so the text ends in "done" instead of a
    // number.
    EXPECT_EQ(statusAtMessage, "Importing eBay watchlist... done");
}

TEST_F(SnipeOperationsTest, ImportAnswerCutToItsLargerBuffer)
{
    ListAndClearLog();
    sandbox().Fault("importtovaklist", "huge");
    form().ImportTovakWatchlist1Click();
    ASSERT_TRUE(WaitUntil([&] { return !errors.Texts().empty(); }));
    ASSERT_EQ(errors.Texts().size(), 1u);
    // Import messages have a limit of their own, kImportMessageBufferSize, and the text fills it
    // up to one character. The closing dots tell the user that the answer went on.
    EXPECT_EQ(errors.Texts()[0].size(), tzm::kImportMessageBufferSize - 1);
    EXPECT_EQ(errors.Texts()[0].substr(errors.Texts()[0].size() - 3), "...");
}

TEST_F(SnipeOperationsTest, FailedImportRequestSkipsTheListingAndEnables)
{
    ListAndClearLog();
    sandbox().Fault("importwatchlist", "status500");
    form().ImporteBayWatchlist1Click();
    // The import runs on the settings/import worker: its one box comes before the controls.
    ASSERT_TRUE(WaitUntil([&] {
        return !errors.Texts().empty() && windows->ControlsEnabled() &&
               !form().SettingsOrImportPending();
    }));
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{
                  "Could not import the eBay watchlist: the connection to Tovak failed (the server "
                  "answered HTTP 500). Tovak may have carried it out: the list shows what it holds "
                  "after a refresh."});
    // Only the import was sent. It got no proper answer, so no listing follows, and the message
    // sends the user to a refresh instead.
    EXPECT_EQ(ServiceTargets(sandbox()).size(), 1u);
    EXPECT_EQ(form().StatusText(1).toStdString().rfind("Importing eBay watchlist failed: ", 0), 0u);
}

// A listing that fails after the import keeps its failure on show; the "done" text would hide it.
class ImportListingFailureTable : public SnipeOperationsTest,
                                  public ::testing::WithParamInterface<TransportCase>
{
};

TEST_P(ImportListingFailureTable, KeepsTheListingFailureInThePanel)
{
    ListAndClearLog();
    // The fault is on a listing request, so the import itself succeeds and the failure comes from
    // the listing after it.
    sandbox().Fault(GetParam().op, GetParam().kind);
    form().ImporteBayWatchlist1Click();
    // The import and its listing run on the settings/import worker.
    ASSERT_TRUE(
        WaitUntil([&] { return windows->ControlsEnabled() && !form().SettingsOrImportPending(); }));
    EXPECT_EQ(form().StatusText(1).toStdString().rfind(GetParam().statusStart, 0), 0u)
        << form().StatusText(1).toStdString();
    // The import counts as one. A main listing that is reset ends after import, clock and main,
    // which is 3. One that is merely cut short still goes on to the mirror, which is 4.
    EXPECT_EQ(ServiceTargets(sandbox()).size(), GetParam().requests);
}

// The last argument names the cases by operation and fault, such as listmain_truncated, instead of
// by number. The names may hold only letters, digits and underscores and have to be unique, so no
// pair of op and kind can appear twice.
INSTANTIATE_TEST_SUITE_P(
    Faults, ImportListingFailureTable,
    ::testing::Values(
        TransportCase{"listmain", "truncated", "The listing was cut short", 4},
        TransportCase{"listmain", "reset", "Fetching snipes from Tovak main failed: ", 3},
        TransportCase{"listmirror", "status500", "Fetching snipes from Tovak mirror failed: ", 4}),
    [](const auto& info) { return std::string(info.param.op) + "_" + info.param.kind; });

} // namespace
