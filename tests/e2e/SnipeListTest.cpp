// The snipe list as a user works it, against tovak-sandbox's demo seed over HTTPS: log in,
// refresh, add with a comment, edit, delete, purge, both imports; and a full account of more
// snipes than the grid holds.

#include <QAction>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DemoAccount.h"
#include "SandboxSuite.h"
#include "SnipeTestUtil.h"
#include "snipes/ListingParser.h"

using namespace std::chrono_literals;
using tzm::test::ErrorRecorder;
using tzm::test::SandboxProcess;
using tzm::test::ServiceTargets;
using tzm::test::SnipeWindows;
using tzm::test::WaitUntil;

namespace
{

// The user name is form-encoded, with + for the space and %40 for the at sign. The password is
// compared as ***, the way it stands in the logged requests.
const std::string kDemoQuery = "username=demo+user%40tovak&password=***";

// The keys are appended as they are, so they must start with & and already be encoded.
std::string Target(const std::string& keys)
{
    return "/tvm1.php?" + kDemoQuery + keys;
}

// What one refresh sends, in this order: the service's clock, which needs no login, then the main
// list, then the mirror list. Tests append it to a change that is followed by a refresh. It is
// built from kDemoQuery during static initialisation, so it must stay below it.
const std::vector<std::string> kListing = {
    "/tvm1.php?getcurrenttime=1&application=-tvm201&notags=1",
    Target("&listsnipesmain=1&application=-tvm201&notags=1&includecomments=1"),
    Target("&listsnipesmirror=1&application=-tvm201&notags=1")};

// The tests share one sandbox process, and each starts from the seed data with fresh windows and
// an empty request log.
class SnipeListTest : public tzm::test::SandboxSuite<SnipeListTest>
{
protected:
    // Logged in as the demo user, settings fetched, the list refreshed from the button.
    void SetUp() override
    {
        // Undoes what the previous test added, edited or deleted; the row counts below rely on it.
        sandbox().Reset();
        windows = std::make_unique<SnipeWindows>(tzm::test::EndpointsOf(sandbox()));
        windows->LogIn(tzm::test::kDemoUser, tzm::test::kDemoPassword);
        form().Button7Click();
        // Both settings shape the requests and the grid: without them the listing would not match
        // kListing, and the comment and mirror columns could not be checked.
        ASSERT_TRUE(state().CommentsEnabled.load());
        ASSERT_TRUE(state().MirrorEnabled.load());
        QTest::mouseClick(form().Button4, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle());
        ASSERT_GT(windows->RowOf("254612345001"), 0);
        // Comes last, so that a test's first logged request is its own and not one of the login or
        // the first listing.
        sandbox().ClearLog();
    }
    void TearDown() override { windows.reset(); }

    tzm::TForm1& form() { return *windows->form1; }
    tzm::AppState& state() { return windows->state; }
    tzm::SnipeGridModel& grid() { return windows->Grid(); }

    // Serves the GUI thread's events while it waits, which the workers need to hand over their
    // results.
    bool WaitIdle()
    {
        return WaitUntil([&] { return windows->Idle(); }, 30s);
    }

    std::unique_ptr<SnipeWindows> windows;
    // Collects the texts of error messages, so a test can require that there were none.
    ErrorRecorder errors;
};

TEST_F(SnipeListTest, RefreshShowsTheWholeAccountMerged)
{
    QTest::mouseClick(form().Button4, Qt::LeftButton);
    // Checked before any event is processed: the click itself must disable the button, not the
    // worker later on.
    EXPECT_FALSE(form().Button4->isEnabled());
    ASSERT_TRUE(WaitIdle());
    // Compares the whole log, so an extra, missing or reordered request fails as well.
    EXPECT_EQ(ServiceTargets(sandbox()), kListing);
    EXPECT_TRUE(errors.Texts().empty());

    EXPECT_EQ(grid().rowCount(), 16);
    EXPECT_EQ(grid().columnCount(), 10);
    // Columns 2, 5, 8 and 9 of one row. An offset such as 8/6 is main and mirror; a grouped snipe
    // has no mirror bid and shows the main offset alone, with N/A as its mirror state.
    struct Expect {
        const char* id;
        const char* group;
        const char* offset;
        const char* mirror;
        const char* comment;
    };
    const Expect rows[] = {
        {"254612345001", "Not grouped", "8/6", "SCHEDULED", "Birthday present for Dad"},
        {"254612345002", "Group 3 (left to win 1)", "8", "N/A", "Only if the shutter works"},
        {"454512345011", "Not grouped", "10/3", "SCHEDULED", ""},
        {"334512345008", "Group 2", "15", "N/A", ""},
        {"254612345013", "Not grouped", "8/6", "NOT NEEDED - WON ON MAIN", ""},
    };
    for (const Expect& e : rows) {
        const int r = windows->RowOf(e.id);
        ASSERT_GT(r, 0) << e.id;
        EXPECT_EQ(grid().Cell(r, 2), e.group) << e.id;
        EXPECT_EQ(grid().Cell(r, 5), e.offset) << e.id;
        EXPECT_EQ(grid().Cell(r, 8), e.mirror) << e.id;
        EXPECT_EQ(grid().Cell(r, 9), e.comment) << e.id;
        // The comment is kept in the row's record as well as in the cell, and both must agree.
        EXPECT_EQ(grid().Row(r)->comment, e.comment) << e.id;
    }
    // The first row ends soonest of the running auctions and counts down.
    const int first = windows->RowOf("254612345001");
    const QString shown = grid().Cell(first, 6);
    EXPECT_TRUE(shown.endsWith(" s")) << shown.toStdString();
    // The countdown must change without another refresh, and five seconds leave room for several
    // ticks.
    EXPECT_TRUE(WaitUntil([&] { return grid().Cell(first, 6) != shown; }, 5s));
}

TEST_F(SnipeListTest, AddWithACommentAppearsAndClearsTheRow)
{
    form().Edit1->setText("514512345017");
    form().Edit2->setText("250.00");
    form().ComboBox1->setCurrentIndex(0);
    // Looked up by label, so the test does not depend on the order of the entries.
    form().ComboBox2->setCurrentIndex(form().ComboBox2->findText("10"));
    form().ComboBox3->setCurrentIndex(form().ComboBox3->findText("12"));
    form().Edit3->setText("Straits dollar, \"nice\" tone & lustre");
    QTest::mouseClick(form().Button1, Qt::LeftButton);
    EXPECT_FALSE(form().Edit1->isEnabled());
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(errors.Texts().empty());

    // The quotes and the ampersand are each sent as a space, while the comma stays. So the quote
    // before "nice" gives two spaces in a row and the ampersand three, each written as %20. The
    // add is followed by one full listing.
    std::vector<std::string> expected = {
        Target("&itemid=514512345017&maxbid=250.00&snipegroup=0&application=-tvm201&notags=1"
               "&bidoffset=10&bidoffsetmirror=12&comment=Straits%20dollar,%20%20nice%20%20tone%20%"
               "20%20lustre")};
    expected.insert(expected.end(), kListing.begin(), kListing.end());
    EXPECT_EQ(ServiceTargets(sandbox()), expected);

    const int r = windows->RowOf("514512345017");
    ASSERT_GT(r, 0);
    EXPECT_EQ(grid().Cell(r, 4), "250.00");
    EXPECT_EQ(grid().Cell(r, 5), "10/12");
    EXPECT_EQ(grid().Cell(r, 8), "SCHEDULED");
    EXPECT_EQ(grid().Cell(r, 9), "Straits dollar,  nice  tone   lustre");
    EXPECT_EQ(form().Edit1->text(), "");
    // The price goes back to 0.00, not to an empty field.
    EXPECT_EQ(form().Edit2->text(), "0.00");
    EXPECT_EQ(form().Edit3->text(), "");
}

TEST_F(SnipeListTest, EditThroughTheDialogChangesTheSnipe)
{
    const int r = windows->RowOf("454512345011");
    ASSERT_GT(r, 0);
    form().SelectGridRow(r);
    bool shown = false;
    // Clicking Button8 opens the dialog and returns only once it is closed, so the input has to be
    // queued beforehand; it then runs in the dialog's own event loop. That is also why the lambda
    // may refer to locals.
    QTimer::singleShot(0, windows->form4.get(), [&] {
        tzm::TForm4& dialog = *windows->form4;
        shown = dialog.isVisible() && dialog.Edit1->text() == "454512345011";
        dialog.Edit2->setText("175.00");
        dialog.ComboBox1->setCurrentIndex(4);
        dialog.ComboBox1Change();
        dialog.Edit3->setText("Edited in the dialog");
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    QTest::mouseClick(form().Button8, Qt::LeftButton);
    EXPECT_TRUE(shown);
    // Zero means that no row is being edited any more.
    EXPECT_EQ(state().EditRow.load(), 0);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(errors.Texts().empty());

    const auto targets = ServiceTargets(sandbox());
    // An edit is a delete and an add, sent in that order, and the other six requests are two
    // listings of three.
    ASSERT_EQ(targets.size(), 2u + 3u + 3u);
    EXPECT_EQ(targets[0], Target("&ditemid=454512345011&application=-tvm201&notags=1"));
    // The group closes the mirror list; its selection is still sent by position.
    EXPECT_EQ(
        targets[1],
        Target("&itemid=454512345011&maxbid=175.00&snipegroup=4&application=-tvm201"
               "&notags=1&bidoffset=10&bidoffsetmirror=3&comment=Edited%20in%20the%20dialog"));
    // Looked up again, because the refreshed list may have the snipe in another row.
    const int after = windows->RowOf("454512345011");
    ASSERT_GT(after, 0);
    EXPECT_EQ(grid().Cell(after, 2), "Group 4");
    EXPECT_EQ(grid().Cell(after, 4), "175.00");
    // The mirror offset was sent, but a grouped snipe gets no mirror bid.
    EXPECT_EQ(grid().Cell(after, 8), "N/A");
    EXPECT_EQ(grid().Cell(after, 9), "Edited in the dialog");
}

TEST_F(SnipeListTest, DeleteRemovesTheSelectedSnipe)
{
    const int r = windows->RowOf("264712345005");
    ASSERT_GT(r, 0);
    form().SelectGridRow(r);
    QTest::mouseClick(form().Button6, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(errors.Texts().empty());
    EXPECT_EQ(ServiceTargets(sandbox()).front(),
              Target("&ditemid=264712345005&application=-tvm201&notags=1"));
    EXPECT_EQ(windows->RowOf("264712345005"), 0);
    // One fewer than the 16 snipes of the seed.
    EXPECT_EQ(grid().rowCount(), 15);
}

TEST_F(SnipeListTest, PurgeFromTheMenuDropsTheEndedSnipes)
{
    form().PurgeCompletedAuctions1->trigger();
    EXPECT_FALSE(form().Button1->isEnabled());
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(errors.Texts().empty());
    EXPECT_EQ(ServiceTargets(sandbox()).front(),
              Target("&purgecompleted=1&application=-tvm201&notags=1"));
    for (const char* ended : {"254612345013", "254612345014", "264712345015", "254612345016"})
        EXPECT_EQ(windows->RowOf(ended), 0) << ended;
    // Four of the 16 snipes had ended.
    EXPECT_EQ(grid().rowCount(), 12);
    for (int r = 1; r < grid().GridRowCount(); ++r)
        EXPECT_NE(grid().Cell(r, 6), "ENDED");
}

// Each import is one request followed by a listing of three, which makes eight requests in all and
// puts the second import at index 4. Two new snipes from each import bring the 16 rows to 20.
TEST_F(SnipeListTest, BothImportsFromTheMenu)
{
    form().ImporteBayWatchlist1->trigger();
    EXPECT_FALSE(form().Button1->isEnabled());
    ASSERT_TRUE(WaitIdle());
    // One of the three watched items is a snipe already.
    EXPECT_EQ(form().StatusText(1), "Importing eBay watchlist... 2 imported");
    form().ImportTovakWatchlist1->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(form().StatusText(1), "Importing Tovak list... 2 imported");
    EXPECT_TRUE(windows->ControlsEnabled());
    EXPECT_TRUE(errors.Texts().empty());
    for (const char* imported : {"514512345017", "524512345018", "534512345019", "544512345020"})
        EXPECT_GT(windows->RowOf(imported), 0) << imported;
    EXPECT_EQ(grid().rowCount(), 20);
    const auto targets = ServiceTargets(sandbox());
    ASSERT_EQ(targets.size(), 8u);
    EXPECT_EQ(targets[0], Target("&importwatchlist=1&application=-tvm201&notags=1"));
    EXPECT_EQ(targets[4], Target("&importtovaklist=1&application=-tvm201&notags=1"));
}

// An account with more snipes than the grid has rows.
TEST(SnipeListLimitTest, AFullAccountShowsAtMost4095AndSaysHowManyWereLeftOut)
{
    // Five more than the grid's 4,095 rows.
    constexpr int kSnipes = 4100;
    std::string items;
    std::string snipes;
    for (int i = 0; i < kSnipes; ++i) {
        // The ids are above the range of a 32-bit int, hence the LL.
        const std::string id = std::to_string(3000000000LL + i);
        items += std::string(i ? "," : "") + R"({"id": ")" + id + R"(", "title": "Bulk item )" +
                 id + R"(", "currency": "USD", "startPrice": 1, "finalPrice": 2, "endsIn": )" +
                 std::to_string(3600 + i) + "}";
        snipes +=
            std::string(i ? "," : "") + R"({"item": ")" + id +
            R"(", "maxBid": "1.50", "group": "0", "offsetMain": 8, "offsetMirror": 6, "comment": "note )" +
            id + R"("})";
    }
    const std::string json =
        R"({"items": [)" + items +
        R"(], "accounts": [{"username": "bulk", "password": "bulk", "comments": true,
        "mirror": true, "snipes": [)" +
        snipes + "]}]}";
    SandboxProcess sandbox(tzm::test::SandboxData{json});

    ErrorRecorder errors;
    SnipeWindows windows(tzm::test::EndpointsOf(sandbox));
    windows.LogIn("bulk", "bulk");
    // Comments and mirror are both switched on, as the checks of the last row's comment and mirror
    // state need them.
    windows.Settings(true, true);
    windows.form1->Button4Click();
    ASSERT_TRUE(WaitUntil(
        [&] { return windows.state.RefreshRequested == 0 && windows.ControlsEnabled(); }, 60s));
    EXPECT_TRUE(errors.Texts().empty());
    // Fatal, because the checks below read the last row.
    ASSERT_EQ(windows.Grid().rowCount(), static_cast<int>(tzm::kMaxSnipeRows));
    EXPECT_EQ(windows.form1->StatusText(1), "5 snipes were left out (at most 4,095)");
    const int last = static_cast<int>(tzm::kMaxSnipeRows);
    // Rows count from 1 and ids from 0, so row 4095 holds item 3000004094.
    EXPECT_EQ(windows.Grid().Cell(last, 0), QString::number(3000000000LL + last - 1));
    EXPECT_EQ(windows.Grid().Cell(last, 5), "8/6");
    EXPECT_EQ(windows.Grid().Cell(last, 8), "SCHEDULED");
    EXPECT_EQ(windows.Grid().Row(last)->comment, QString("note %1").arg(3000000000LL + last - 1));
}

} // namespace
