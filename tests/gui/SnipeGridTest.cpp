// The snipe grid model: how a listing replaces the rows, what travels with a row, and the
// countdown of the Time To End column.

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "desktop/GridColours.h"
#include "snipes/ListingParser.h"
#include "snipes/SnipeGridDelegate.h"
#include "snipes/SnipeGridModel.h"
#include "snipes/TimeLeft.h"

namespace
{

using tzm::GridRow;
using tzm::ListingResult;
using tzm::SnipeGridModel;
using tzm::SnipeRow;

// The tests drive the grid model directly with made-up listings and read back cells, row values,
// notices and colours. Every time is counted from this fixed second, so the countdown texts are
// exact: an end at kNow + 100 reads "1 m, 40 s" at kNow. Cell, SetCell, Row and MoveRow-style grid
// rows count from 1 with row 0 as the heading, while Qt's index counts from 0, so Cell(1, 6) and
// index(0, 6) are the same cell.
constexpr std::int64_t kNow = 1'700'000'000;

// The amounts matter to the colour tests: a high bid of 1.00 under a maximum of 2.00 means a fresh
// row is not outbid until a test changes one of them.
SnipeRow Snipe(const std::string& id, std::int32_t endTime, const std::string& comment = {})
{
    SnipeRow row;
    row.itemId = id;
    row.title = "Title " + id;
    row.group = "Not grouped";
    row.highBid = "1.00";
    row.maxBid = "2.00";
    row.offset = "8/6";
    row.endTime = endTime;
    row.timeToEnd = tzm::FormatTimeLeft(endTime, kNow);
    row.statusMain = "SCHEDULED";
    row.statusMirror = "SCHEDULED";
    row.comment = comment;
    row.mainOffset = 8;
    row.mirrorOffset = 6;
    return row;
}

// Ids are the prefix followed by the row's number from 0, and each row ends one second after the
// one before. Listing(2) gives "10" ending at kNow + 100 and "11" ending at kNow + 101; another
// prefix makes rows that can be told from an earlier listing's.
ListingResult Listing(int count, const std::string& prefix = "1")
{
    ListingResult listing;
    for (int i = 0; i < count; ++i)
        listing.rows.push_back(Snipe(prefix + std::to_string(i),
                                     static_cast<std::int32_t>(kNow + 100 + i),
                                     "comment " + std::to_string(i)));
    return listing;
}

TEST(SnipeGridModelTest, ListingFillsCellsAndPerRowValues)
{
    SnipeGridModel grid;
    // Column 9, the tenth, is the one that shows the comment.
    grid.SetColumnCount(10);
    ListingResult listing = Listing(2);
    listing.rows[1].group = "Group 3 (left to win 1)";
    listing.rows[1].groupNumber = 3;
    // The second row has no mirror offset, so its offset text is the single number "12" instead of
    // a pair such as "8/6".
    listing.rows[1].mirrorOffset.reset();
    listing.rows[1].offset = "12";
    listing.rows[1].mainOffset = 12;
    grid.ApplyListing(listing, true);

    ASSERT_EQ(grid.rowCount(), 2);
    // Both counts include the heading row: two snipes make three.
    EXPECT_EQ(grid.GridRowCount(), 3);
    EXPECT_EQ(grid.ListedRowCount(), 3);
    const std::array<QString, 10> first = {"10",        "Title 10", "Not grouped", "1.00",
                                           "2.00",      "8/6",      "1 m, 40 s",   "SCHEDULED",
                                           "SCHEDULED", "comment 0"};
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(grid.Cell(1, c), first[c]) << c;
        EXPECT_EQ(grid.data(grid.index(0, c), Qt::DisplayRole).toString(), first[c]) << c;
    }
    const GridRow* second = grid.Row(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->cells[2], "Group 3 (left to win 1)");
    EXPECT_EQ(second->endTime, kNow + 101);
    EXPECT_EQ(second->mainOffset, 12);
    EXPECT_EQ(second->groupNumber, 3);
    EXPECT_EQ(second->comment, "comment 1");
    // The heading and the row past the last one have no record, so callers must be ready for a
    // null pointer.
    EXPECT_EQ(grid.Row(0), nullptr);
    EXPECT_EQ(grid.Row(3), nullptr);
}

TEST(SnipeGridModelTest, ThreeRowsAfterFiveShrinkTheGrid)
{
    SnipeGridModel grid;
    grid.ApplyListing(Listing(5, "5"), false);
    ASSERT_EQ(grid.GridRowCount(), 6);
    // The prefixes show whose rows remain: any cell still starting with 5 would be left over from
    // the longer listing.
    grid.ApplyListing(Listing(3, "3"), false);
    EXPECT_EQ(grid.GridRowCount(), 4);
    EXPECT_EQ(grid.ListedRowCount(), 4);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(grid.Cell(r, 0), QString("3%1").arg(r - 1));
    EXPECT_EQ(grid.Row(4), nullptr);
    EXPECT_EQ(grid.rowCount(), 3);
}

TEST(SnipeGridModelTest, EmptyListingKeepsOneEmptyRowAndItsComment)
{
    SnipeGridModel grid;
    grid.SetColumnCount(10);
    grid.ApplyListing(Listing(2), true);
    grid.ApplyListing(ListingResult{}, true);
    ASSERT_EQ(grid.rowCount(), 1);
    // The grid still shows one row, but it is not a listed one: the count of 1 is the heading
    // alone.
    EXPECT_EQ(grid.ListedRowCount(), 1);
    for (int c = 0; c < 9; ++c)
        EXPECT_TRUE(grid.Cell(1, c).isEmpty()) << c;
    // Column 9 and the comment are not part of the reset.
    EXPECT_EQ(grid.Cell(1, 9), "comment 0");
    EXPECT_EQ(grid.Row(1)->comment, "comment 0");
}

TEST(SnipeGridModelTest, WithoutCommentsARowShowsNoEarlierComment)
{
    SnipeGridModel grid;
    grid.SetColumnCount(10);
    grid.ApplyListing(Listing(1), true);
    // Another snipe takes the row; its record carries no comment that is read.
    ListingResult next = Listing(1, "9");
    next.rows[0].comment = "not read";
    // The false says that comments were not read, so the record's own text must be ignored and the
    // "comment 0" of the snipe that held the row before must go as well.
    grid.ApplyListing(next, false);
    EXPECT_EQ(grid.Cell(1, 0), "90");
    EXPECT_EQ(grid.Cell(1, 9), "");
    EXPECT_EQ(grid.Row(1)->comment, "");
}

TEST(SnipeGridModelTest, MirrorOffsetStaysWhenTheMirrorRecordIsNotRead)
{
    SnipeGridModel grid;
    ListingResult first = Listing(1);
    first.rows[0].mirrorOffset = 15;
    grid.ApplyListing(first, false);
    ListingResult second = Listing(1);
    // An offset without a value means that it is unknown, not that it is zero, so the 15 from the
    // first listing has to survive.
    second.rows[0].mirrorOffset.reset();
    grid.ApplyListing(second, false);
    EXPECT_EQ(grid.Row(1)->mirrorOffset, 15);
}

TEST(SnipeGridModelTest, NeverMoreRowsThanTheGridHolds)
{
    SnipeGridModel grid;
    // The three surplus records are dropped without an error.
    grid.ApplyListing(Listing(static_cast<int>(tzm::kMaxSnipeRows) + 3), false);
    EXPECT_EQ(grid.rowCount(), static_cast<int>(tzm::kMaxSnipeRows));
}

TEST(SnipeGridModelTest, TickRewritesOnlyRowsWithEndTimeAndTextInOneNotice)
{
    SnipeGridModel grid;
    ListingResult listing = Listing(4);
    listing.rows[1].endTime = 0; // no end time: keeps its text
    listing.rows[1].timeToEnd = "kept";
    listing.rows[2].timeToEnd.clear(); // empty cell: not filled by the countdown
    listing.rows[3].endTime = static_cast<std::int32_t>(kNow - 5);
    listing.rows[3].timeToEnd = "ENDED";
    grid.ApplyListing(listing, false);

    // The spy is attached after the listing, so it counts the countdown's notice alone.
    QSignalSpy changed(&grid, &SnipeGridModel::dataChanged);
    // The result is the number of cells whose text changed. Only the first row qualifies: 100 - 10
    // leaves 90 seconds, "1 m, 30 s". The fourth row is past its end too, but already reads ENDED.
    EXPECT_EQ(grid.TickTimeToEnd(kNow + 10), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), grid.index(0, 6));
    EXPECT_EQ(changed[0][1].toModelIndex(), grid.index(0, 6));
    EXPECT_EQ(grid.Cell(1, 6), "1 m, 30 s");
    EXPECT_EQ(grid.Cell(2, 6), "kept");
    EXPECT_TRUE(grid.Cell(3, 6).isEmpty());
    EXPECT_EQ(grid.Cell(4, 6), "ENDED");

    // Past the end the text turns to ENDED.
    EXPECT_EQ(grid.TickTimeToEnd(kNow + 101), 1);
    EXPECT_EQ(grid.Cell(1, 6), "ENDED");
}

TEST(SnipeGridModelTest, TickWithinTheSameSecondChangesNothingUnlessACellWasWritten)
{
    SnipeGridModel grid;
    grid.ApplyListing(Listing(3), false);
    EXPECT_EQ(grid.TickTimeToEnd(kNow + 1), 3);
    // A second tick at the same time has nothing to rewrite.
    EXPECT_EQ(grid.TickTimeToEnd(kNow + 1), 0);
    // Writing a Time To End cell must make the next tick work again even in a second already done,
    // or the stale text would stay until the clock moves. Row 2 ends at kNow + 101, so at kNow + 1
    // it is back to 100 seconds.
    grid.SetCell(2, 6, "stale");
    EXPECT_EQ(grid.TickTimeToEnd(kNow + 1), 1);
    EXPECT_EQ(grid.Cell(2, 6), "1 m, 40 s");
    // A clock that jumps back (a new skew) is a new second too.
    EXPECT_EQ(grid.TickTimeToEnd(kNow), 3);
    EXPECT_EQ(grid.Cell(1, 6), "1 m, 40 s");
}

TEST(SnipeGridModelTest, TickAfterAListingInTheSameSecondSeesTheNewRows)
{
    SnipeGridModel grid;
    grid.ApplyListing(Listing(1), false);
    EXPECT_EQ(grid.TickTimeToEnd(kNow + 1), 1);
    grid.ApplyListing(Listing(2, "2"), false); // texts made at kNow
    // The new texts were made for kNow, one second behind the last tick. Row 2 arrives as "1 m, 41
    // s" and has to become "1 m, 40 s", although this second was already ticked before the
    // listing.
    EXPECT_EQ(grid.TickTimeToEnd(kNow + 1), 2);
    EXPECT_EQ(grid.Cell(2, 6), "1 m, 40 s");
}

// Whatever a listing answer holds, the grid gets at most 4,095 rows of bounded texts.
TEST(SnipeGridModelTest, HostileAnswersStayBoundedInTheGrid)
{
    // Each record is ten fields, a separator before each and one more before the line's end. The
    // first record's field 6 is a mebibyte long and ends up as the title, where the limit on a
    // field's size can be seen.
    const std::string sep = "|#!#|";
    std::string main = "OK MAIN LISTED\n";
    for (int i = 0; i < 100000; ++i) {
        main += sep + std::to_string(i);
        for (int f = 1; f < 10; ++f)
            main += sep +
                    (f == 7 ? std::string("0") : std::string(f == 6 && i == 0 ? 1 << 20 : 1, 'x'));
        main += sep + "\n";
    }
    std::string garbage;
    // The bytes come from a formula, so a failure can be repeated. As 7919 is odd, each run of 256
    // steps passes through every byte value once.
    for (int i = 0; i < 1 << 16; ++i)
        garbage += static_cast<char>((i * 7919) & 0xFF);

    SnipeGridModel grid;
    QTableView view;
    // With a view attached, the change notices for these large listings are also handled by a real
    // receiver.
    view.setModel(&grid);
    const ListingResult big = tzm::ParseListing(main, garbage, false, kNow);
    EXPECT_EQ(big.recordsLeftOut, 100000u - tzm::kMaxSnipeRows);
    grid.ApplyListing(big, false);
    EXPECT_EQ(grid.rowCount(), static_cast<int>(tzm::kMaxSnipeRows));
    EXPECT_EQ(grid.Cell(1, 1).size(), static_cast<qsizetype>(tzm::kMaxFieldBytes));
    EXPECT_EQ(grid.Cell(1, 8), "N/A");

    // What garbage parses to is left open; only the bounds are checked. The lower one is 1 because
    // even an empty listing keeps one row.
    grid.ApplyListing(tzm::ParseListing(garbage, garbage, true, kNow), true);
    EXPECT_GE(grid.rowCount(), 1);
    EXPECT_LE(grid.rowCount(), static_cast<int>(tzm::kMaxSnipeRows));
}

// The bids are texts as the cells hold them, and the expected colour is the background after the
// selection has been taken into account.
struct ColourCase {
    const char* highBid;
    const char* maxBid;
    bool selected;
    QColor expected;
};

class CellColourTable : public ::testing::TestWithParam<ColourCase>
{
};

// The model keeps each row's outbid state, from the listing and from a later price, and the
// cell's colours come from what it answers; under a white palette they are the designed ones.
TEST_P(CellColourTable, FollowsTheOutbidTest)
{
    const ColourCase& c = GetParam();
    // A fixed palette keeps the expected colours independent of the desktop theme the test runs
    // under.
    QPalette white;
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    auto colourOf = [&](const SnipeGridModel& grid) {
        // The title cell is read, not a price cell, because the outbid colour belongs to the whole
        // row.
        const QModelIndex cell = grid.index(0, 1);
        return tzm::GridCellColours(cell.data(Qt::BackgroundRole), cell.data(Qt::ForegroundRole),
                                    c.selected, white)
            .background;
    };

    ListingResult listing = Listing(1);
    listing.rows[0].highBid = c.highBid;
    listing.rows[0].maxBid = c.maxBid;
    SnipeGridModel listed;
    listed.ApplyListing(listing, false);
    EXPECT_EQ(colourOf(listed), c.expected) << "listed " << c.highBid << " vs " << c.maxBid;

    // The price pass writes the high bid into a row listed with another.
    SnipeGridModel priced;
    priced.ApplyListing(Listing(1), false);
    // After this call the row may pass through a state that is not the case's own, for the high
    // bid is still 1.00; only the finished pair is compared.
    priced.SetCell(1, 4, c.maxBid);
    priced.SetCell(1, 3, c.highBid);
    EXPECT_EQ(colourOf(priced), c.expected) << "priced " << c.highBid << " vs " << c.maxBid;
    // The state itself does not depend on the selection, so either outbid colour, selected or not,
    // means true here.
    EXPECT_EQ(priced.index(0, 7).data(SnipeGridModel::OutbidRole).toBool(),
              c.expected == tzm::kOutbidColour || c.expected == tzm::kOutbidSelectedColour);
}

// Equal bids are not outbid, and neither is a row with one amount missing. A maximum that is text
// but no number does count as exceeded. "1,250.00" guards the thousands separator: read only up to
// the comma it would be 1, below 100.
INSTANTIATE_TEST_SUITE_P(
    Rows, CellColourTable,
    ::testing::Values(ColourCase{"12.50", "10.00", false, tzm::kOutbidColour},
                      ColourCase{"12.50", "10.00", true, tzm::kOutbidSelectedColour},
                      ColourCase{"10", "10", false, tzm::kPlainColour},
                      ColourCase{"10", "10", true, tzm::kPlainSelectedColour},
                      ColourCase{"", "10.00", false, tzm::kPlainColour},
                      ColourCase{"12.50", "", false, tzm::kPlainColour},
                      ColourCase{"5", "abc", false, tzm::kOutbidColour},
                      ColourCase{"1,250.00", "100.00", false, tzm::kOutbidColour}));

// A row stops being yellow when a new price no longer exceeds the maximum bid, and the whole
// row is repainted when its state changes.
TEST(SnipeGridModelTest, OutbidStateFollowsPricesAndIsAnnouncedForTheWholeRow)
{
    SnipeGridModel grid;
    grid.ApplyListing(Listing(2), false);
    QSignalSpy changes(&grid, &SnipeGridModel::dataChanged);
    grid.SetCell(2, 3, "5.00");
    // One notice spans the row from first to last column. A notice for the price cell alone would
    // leave the other cells in their old colour.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex(), grid.index(1, 0));
    EXPECT_EQ(changes[0][1].toModelIndex(), grid.index(1, grid.columnCount() - 1));
    EXPECT_TRUE(grid.index(1, 8).data(SnipeGridModel::OutbidRole).toBool());
    EXPECT_EQ(grid.index(1, 8).data(Qt::BackgroundRole).value<QColor>(), tzm::kOutbidColour);
    // A row that is not outbid answers with no background at all, which leaves the choice of
    // colour to whoever paints it.
    EXPECT_FALSE(grid.index(0, 8).data(Qt::BackgroundRole).isValid());

    changes.clear();
    grid.SetCell(2, 3, "1.50");
    EXPECT_FALSE(grid.index(1, 8).data(SnipeGridModel::OutbidRole).toBool());
    EXPECT_FALSE(grid.index(1, 8).data(Qt::BackgroundRole).isValid());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex(), grid.index(1, 0));

    // A new listing starts every row from its own amounts.
    grid.SetCell(1, 3, "9.00");
    // The 9.00 had made the first row outbid; the listing brings back 1.00 against 2.00, and the
    // state must be worked out again with it.
    grid.ApplyListing(Listing(2), false);
    EXPECT_FALSE(grid.index(0, 0).data(SnipeGridModel::OutbidRole).toBool());
}

TEST(SnipeGridModelTest, ViewFollowsRowCountChanges)
{
    SnipeGridModel grid;
    // Checks every change notice against the model's answers before and after it.
    QStringList complaints;
    // The message handler is a plain function pointer, so its lambda can capture nothing and
    // reaches the list through this static pointer.
    static QStringList* sink = nullptr;
    sink = &complaints;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            sink->append(message);
        });
    {
        // In Warning mode the tester reports through Qt's message log, where the handler collects
        // it. The inner block ends tester and view while the handler is still installed, so
        // complaints from their destruction are caught too.
        QAbstractItemModelTester tester(&grid,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        QTableView view;
        view.setModel(&grid);
        view.resize(800, 400);
        // The view learns of rows only through the model's notices; its vertical header counts
        // what it was told.
        for (const int count : {5, 2, 7, 0, 3}) {
            grid.ApplyListing(Listing(count, "9"), false);
            // The counts grow, shrink and pass through 0, where the model still shows its one
            // empty row and the last id is therefore empty.
            const int shown = std::max(count, 1);
            EXPECT_EQ(view.verticalHeader()->count(), shown) << count;
            EXPECT_EQ(view.model()->rowCount(), shown) << count;
            // The view's last row reads the new listing's last item.
            const QModelIndex last = view.model()->index(shown - 1, 0);
            EXPECT_TRUE(view.visualRect(last).isValid()) << count;
            // For a count of 5 the last id is "94".
            const std::string lastId = count == 0 ? "" : "9" + std::to_string(count - 1);
            EXPECT_EQ(last.data().toString(), QString::fromStdString(lastId));
        }
    }
    // The handler is process-wide, so it has to be put back before the test ends. An ASSERT in the
    // block above would return past this line and leave later messages going to a list that no
    // longer exists.
    qInstallMessageHandler(previous);
    sink = nullptr;
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join('\n').toStdString();
}

} // namespace
