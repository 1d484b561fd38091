// Moving a row of the snipe grid: the model's move with everything a row carries, and the
// drag gesture of the view that asks for it.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTestUtil.h"
#include "snipes/ListingParser.h"
#include "snipes/SnipeGridModel.h"
#include "snipes/SnipeGridView.h"

namespace
{

using tzm::SnipeGridModel;
using tzm::SnipeGridView;

// Rows "a".."e" with an end time and a comment of their own.
tzm::ListingResult Rows(const std::string& ids)
{
    tzm::ListingResult listing;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        tzm::SnipeRow row;
        row.itemId = std::string(1, ids[i]);
        row.title = "Title " + row.itemId;
        row.timeToEnd = "1 m, 0 s";
        row.endTime = 1'700'000'000 + static_cast<std::int32_t>(i);
        row.comment = "comment " + row.itemId;
        row.mainOffset = static_cast<std::int32_t>(i);
        listing.rows.push_back(row);
    }
    return listing;
}

// The item ids of the shown rows, in order, checked against what each row carries.
std::string Order(const SnipeGridModel& grid)
{
    std::string order;
    for (int r = 1; r < grid.GridRowCount(); ++r) {
        const std::string id = grid.Cell(r, 0).toStdString();
        const tzm::GridRow* row = grid.Row(r);
        EXPECT_EQ(row->comment.toStdString(), "comment " + id);
        EXPECT_EQ(row->cells[1].toStdString(), "Title " + id);
        EXPECT_EQ(row->endTime, 1'700'000'000 + (id[0] - 'a'));
        EXPECT_EQ(row->mainOffset, id[0] - 'a');
        order += id;
    }
    return order;
}

struct MoveCase {
    int from;
    int to;
    bool moved;
    const char* order;
};

TEST(SnipeGridModelMove, RowsTakeTheirValuesAlong)
{
    const std::vector<MoveCase> cases = {
        {1, 3, true, "bcade"},  {3, 1, true, "cabde"},  {1, 5, true, "bcdea"},
        {5, 1, true, "eabcd"},  {2, 3, true, "acbde"},  {4, 3, true, "abdce"},
        {2, 2, false, "abcde"}, {0, 2, false, "abcde"}, {2, 0, false, "abcde"},
        {6, 1, false, "abcde"}, {1, 6, false, "abcde"}, {-1, 2, false, "abcde"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        SnipeGridModel grid;
        QAbstractItemModelTester tester(&grid,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        grid.ApplyListing(Rows("abcde"), true);
        QSignalSpy moved(&grid, &SnipeGridModel::rowsMoved);
        EXPECT_EQ(grid.MoveRow(c.from, c.to), c.moved);
        EXPECT_EQ(Order(grid), c.order);
        EXPECT_EQ(moved.count(), c.moved ? 1 : 0);
        EXPECT_EQ(grid.GridRowCount(), 6);
        EXPECT_EQ(grid.ListedRowCount(), 6);
    }
}

TEST(SnipeGridModelMove, RowsPastTheShownOnesStayWhereTheyAre)
{
    SnipeGridModel grid;
    grid.ApplyListing(Rows("abcde"), true);
    grid.ApplyListing(Rows("ab"), true);
    EXPECT_FALSE(grid.MoveRow(1, 3));
    EXPECT_TRUE(grid.MoveRow(2, 1));
    EXPECT_EQ(Order(grid), "ba");
    // A later, longer listing writes every row afresh.
    grid.ApplyListing(Rows("abcd"), true);
    EXPECT_EQ(Order(grid), "abcd");
}

// A shown view over five rows, driven with the mouse events the platform would send.
class SnipeGridViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_grid.ApplyListing(Rows("abcde"), true);
        m_view.setModel(&m_grid);
        m_view.setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view.setSelectionMode(QAbstractItemView::SingleSelection);
        m_view.setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_view.setMouseTracking(true); // as the main window has it, for its hints
        m_view.resize(400, 300);
        m_view.show();
    }

    QPoint RowCentre(int modelRow) const
    {
        return {40, m_view.rowViewportPosition(modelRow) + m_view.rowHeight(modelRow) / 2};
    }

    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, m_view.viewport()->mapToGlobal(at), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(m_view.viewport(), &event);
    }
    void Press(QPoint at) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void MoveHeld(QPoint at) { Send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint at) { Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, {}); }

    int SelectedRow() const
    {
        const auto rows = m_view.selectionModel()->selectedRows();
        return rows.size() == 1 ? rows[0].row() : -1;
    }

    SnipeGridModel m_grid;
    SnipeGridView m_view;
};

TEST_F(SnipeGridViewTest, DraggingARowMovesItThere)
{
    QSignalSpy clicked(&m_view, &QAbstractItemView::clicked);
    Press(RowCentre(0));
    EXPECT_EQ(SelectedRow(), 0);
    MoveHeld(RowCentre(2));
    EXPECT_TRUE(m_view.IsMovingRow());
    MoveHeld(RowCentre(3));
    // The selection stays on the carried row; nothing moves before the release.
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(Order(m_grid), "abcde");
    Release(RowCentre(3));
    EXPECT_FALSE(m_view.IsMovingRow());
    EXPECT_EQ(Order(m_grid), "bcdae");
    EXPECT_EQ(SelectedRow(), 3);
    EXPECT_EQ(clicked.count(), 0);

    Press(RowCentre(4));
    MoveHeld(RowCentre(2));
    Release(RowCentre(1));
    EXPECT_EQ(Order(m_grid), "becda");
    EXPECT_EQ(SelectedRow(), 1);
}

TEST_F(SnipeGridViewTest, BelowTheLastRowMeansTheLastPlace)
{
    Press(RowCentre(1));
    const QPoint below(40, m_view.rowViewportPosition(4) + m_view.rowHeight(4) + 30);
    ASSERT_LT(below.y(), m_view.viewport()->height());
    MoveHeld(below);
    Release(below);
    EXPECT_EQ(Order(m_grid), "acdeb");
    EXPECT_EQ(SelectedRow(), 4);
}

TEST_F(SnipeGridViewTest, ShortMovesAndReleasesOnTheSameRowAreClicks)
{
    QSignalSpy clicked(&m_view, &QAbstractItemView::clicked);
    const QPoint start = RowCentre(2);
    Press(start);
    MoveHeld(start + QPoint(QApplication::startDragDistance() - 1, 0));
    EXPECT_FALSE(m_view.IsMovingRow());
    Release(start);
    EXPECT_EQ(Order(m_grid), "abcde");
    EXPECT_EQ(SelectedRow(), 2);
    EXPECT_EQ(clicked.count(), 1);

    // A release that never came: the next move without a button ends the carry unmoved.
    Press(start);
    MoveHeld(RowCentre(4));
    ASSERT_TRUE(m_view.IsMovingRow());
    Send(QEvent::MouseMove, RowCentre(0), Qt::NoButton, {});
    EXPECT_FALSE(m_view.IsMovingRow());
    Release(RowCentre(0));
    EXPECT_EQ(Order(m_grid), "abcde");

    // Carried away and brought back: no move, and the grid is ready for the next click.
    Press(start);
    MoveHeld(RowCentre(4));
    MoveHeld(start);
    Release(start);
    EXPECT_EQ(Order(m_grid), "abcde");
    Press(RowCentre(1));
    Release(RowCentre(1));
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(SnipeGridViewTest, RestingAtTheBottomEdgeScrollsToRowsOutOfSight)
{
    tzm::ListingResult many;
    for (int i = 0; i < 60; ++i) {
        tzm::SnipeRow row;
        row.itemId = std::to_string(100 + i);
        many.rows.push_back(row);
    }
    m_grid.ApplyListing(many, true);
    const int firstHidden = m_view.rowAt(m_view.viewport()->height() - 1) + 1;
    ASSERT_GT(firstHidden, 0);
    ASSERT_LT(firstHidden, 40);

    Press(RowCentre(0));
    MoveHeld(RowCentre(2));
    MoveHeld(QPoint(40, m_view.viewport()->height() - 2));
    EXPECT_TRUE(tzm::test::WaitUntil(
        [&] { return m_view.rowAt(m_view.viewport()->height() / 2) > firstHidden; }));
    // The row lands where the pointer is when it is let go.
    const QPoint drop(40, m_view.viewport()->height() / 2);
    MoveHeld(drop);
    const int target = m_view.rowAt(drop.y());
    Release(drop);
    EXPECT_GT(target, firstHidden);
    EXPECT_EQ(m_grid.Cell(target + 1, 0), "100");
    EXPECT_EQ(m_grid.Cell(1, 0), "101");
    EXPECT_EQ(SelectedRow(), target);
}

TEST_F(SnipeGridViewTest, AListingWhileARowIsCarried)
{
    // The listing keeps the carried row where it was: the drop still moves it, to the nearest
    // row left.
    const QPoint drop = RowCentre(3);
    Press(RowCentre(0));
    MoveHeld(drop);
    ASSERT_TRUE(m_view.IsMovingRow());
    m_grid.ApplyListing(Rows("ab"), true);
    Release(drop);
    EXPECT_FALSE(m_view.IsMovingRow());
    EXPECT_EQ(Order(m_grid), "ba");

    // The listing puts another snipe where the carried one was: nothing moves.
    m_grid.ApplyListing(Rows("abcde"), true);
    Press(RowCentre(0));
    MoveHeld(drop);
    tzm::ListingResult other = Rows("abcde");
    std::swap(other.rows[0], other.rows[1]);
    m_grid.ApplyListing(other, true);
    Release(drop);
    EXPECT_FALSE(m_view.IsMovingRow());
    EXPECT_EQ(Order(m_grid), "bacde");
}

} // namespace
