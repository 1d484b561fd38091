#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

#include "snipes/ColumnLayout.h"
#include "snipes/ListingParser.h"

namespace tzm
{

// One grid row with the per-row values behind it (end time, offsets, comment), so a row's
// values travel with the row.
struct GridRow {
    std::array<QString, GridColumn::Count> cells;
    std::int32_t endTime = 0;
    std::int32_t mainOffset = 0;
    std::int32_t mirrorOffset = 0;
    std::int32_t groupNumber = 0;
    QString comment;
};

// The snipe grid StringGrid1: model row r is grid row r + 1 (grid row 0 is the header, shown
// by the view's horizontal header). Touched only on the GUI thread.
class SnipeGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SnipeGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Shown rows only, with everything each row carries; used when the user drags a row.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;

    // Grid-row addressing (row 0 is the header).
    int GridRowCount() const { return rowCount() + 1; }
    QString Cell(int gridRow, int column) const;
    void SetCell(int gridRow, int column, const QString& text);
    const GridRow* Row(int gridRow) const;
    GridRow* MutableRow(int gridRow);
    // Moves one shown row so that it ends up at grid row `to`, the rows between shifting by
    // one. False when either row is the header or not shown.
    bool MoveRow(int from, int to);
    // Number of rows the last listing filled, plus one ("RowCount").
    int ListedRowCount() const { return m_listedRows + 1; }

    void SetColumnCount(int columns);
    void SetHeader(int column, const QString& text);

    // Replaces the listed rows: the previous rows' cells are emptied (the comment column and the
    // per-row values stay), the new rows are written, and at least one data row stays shown.
    void ApplyListing(const ListingResult& listing, bool commentsEnabled);
    // Forgets every row and what it carried: one empty row stays shown.
    void Clear();

    // Rewrites the Time To End of every row that has an end time and a non-empty Time To End cell;
    // one change notice covers the rows that changed. Returns the number of cells changed.
    // The texts change once a second, so a tick within the second of the last one does nothing.
    int TickTimeToEnd(std::int64_t serviceNow);

private:
    // Any write that may touch Time To End makes the next tick look at every row again.
    void ForgetTick() { m_tickValid = false; }

    std::vector<GridRow> m_rows; // every row ever filled; the first rowCount() are shown
    int m_visibleRows = 1;
    int m_listedRows = 0;
    int m_columns = kGridColumnsPlain;
    std::array<QString, GridColumn::Count> m_headers;
    bool m_tickValid = false;
    std::int64_t m_lastTick = 0;
};

} // namespace tzm
