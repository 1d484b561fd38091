/*
 * Holds the snipe grid's cells and serves them to Qt views, with an outbid flag per row worked out
 * from its two bid cells. A listing replaces the rows, SetCell changes single cells and
 * TickTimeToEnd rewrites the countdowns, each telling the views what changed. Callers number grid
 * rows from 1, while Qt indexes and m_rows count from 0. m_rows can be longer than what is shown,
 * since a shorter listing hides rows without freeing them, so lookups are bounded by
 * m_visibleRows.
 */
#include "snipes/SnipeGridModel.h"

#include <algorithm>

#include "desktop/GridColours.h"
#include "snipes/ColumnLayout.h"
#include "snipes/OutbidReading.h"
#include "snipes/TimeLeft.h"
#include "text/Latin1.h"
#include "text/ShownText.h"

namespace tzm
{
namespace
{

// A cell against 8-bit text, character by character: the countdown compares every row every
// second, and this is the one part of it that runs for each of them.
bool SameText(const QString& cell, const std::string& text)
{
    if (cell.size() != static_cast<qsizetype>(text.size()))
        return false;
    const QChar* chars = cell.constData();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters for bytes from 0x80 up: where char is signed, 0xE9 would be negative
        // and never equal the cell's U+00E9.
        if (chars[i].unicode() != static_cast<unsigned char>(text[i]))
            return false;
    }
    return true;
}

} // namespace

SnipeGridModel::SnipeGridModel(QObject* parent) : QAbstractTableModel(parent)
{
    m_rows.resize(1);
    for (int c = 0; c < kGridColumnsPlain; ++c)
        m_headers[c] = FromLatin1(kGridHeaders[c]);
}

int SnipeGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_visibleRows;
}

int SnipeGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant SnipeGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_visibleRows || index.column() >= m_columns)
        return {};
    const GridRow& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        // Shown on one line, control bytes as escapes; Cell() keeps the text as it came.
        return ShownText(row.cells[index.column()], LineBreaks::Escape);
    case Qt::BackgroundRole:
        return row.outbid ? QVariant(kOutbidColour) : QVariant();
    case Qt::ForegroundRole:
        return row.outbid ? QVariant(kOutbidTextColour) : QVariant();
    case OutbidRole:
        return row.outbid;
    default:
        return {};
    }
}

// Returns true only when the flag changed, which tells SetCell to repaint the whole row instead of
// one cell. The bid cells must hold their new text before the call.
bool SnipeGridModel::UpdateOutbid(GridRow& row)
{
    const bool outbid =
        IsOutbid(ToLatin1(row.cells[GridColumn::HighBid]), ToLatin1(row.cells[GridColumn::MaxBid]));
    if (outbid == row.outbid)
        return false;
    row.outbid = outbid;
    return true;
}

QVariant SnipeGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < GridColumn::Count ? m_headers[section] : QString();
    return section + 1;
}

bool SnipeGridModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                              const QModelIndex& destinationParent, int destinationChild)
{
    // A destination from sourceRow to sourceRow + count would leave the rows where they are, and
    // beginMoveRows refuses such a move.
    if (sourceParent.isValid() || destinationParent.isValid() || count < 1 || sourceRow < 0 ||
        sourceRow + count > m_visibleRows || destinationChild < 0 ||
        destinationChild > m_visibleRows ||
        (destinationChild >= sourceRow && destinationChild <= sourceRow + count))
        return false;
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent,
                       destinationChild))
        return false;
    const auto first = m_rows.begin() + sourceRow;
    const auto last = first + count;
    // Moving up rotates the block to the start of the range, moving down to its end: in A B C D E,
    // row 1 moved to destination 4 gives A C D B E.
    if (destinationChild < sourceRow)
        std::rotate(m_rows.begin() + destinationChild, first, last);
    else
        std::rotate(first, last, m_rows.begin() + destinationChild);
    endMoveRows();
    return true;
}

bool SnipeGridModel::MoveRow(int from, int to)
{
    // The upper bounds are left to moveRows. Grid row 2 to 5 becomes index 1 before 5 and ends at
    // index 4; 5 to 2 becomes index 4 before 1 and ends at index 1.
    if (from < 1 || to < 1 || from == to)
        return false;
    // Qt names the row the moved one goes before, counted before the move.
    return moveRow(QModelIndex(), from - 1, QModelIndex(), to > from ? to : to - 1);
}

QString SnipeGridModel::Cell(int gridRow, int column) const
{
    const GridRow* row = Row(gridRow);
    if (row == nullptr || column < 0 || column >= GridColumn::Count)
        return QString();
    return row->cells[column];
}

void SnipeGridModel::SetCell(int gridRow, int column, const QString& text)
{
    GridRow* row = MutableRow(gridRow);
    // Unchanged text ends here, so writing the same bid again causes no repaint.
    if (row == nullptr || column < 0 || column >= GridColumn::Count || row->cells[column] == text)
        return;
    row->cells[column] = text;
    if (column == GridColumn::TimeToEnd)
        ForgetTick();
    // A new high bid (the price pass) or maximum bid can turn the whole row yellow, or back.
    if ((column == GridColumn::HighBid || column == GridColumn::MaxBid) && UpdateOutbid(*row)) {
        emit dataChanged(index(gridRow - 1, 0), index(gridRow - 1, m_columns - 1),
                         {Qt::DisplayRole, Qt::BackgroundRole, Qt::ForegroundRole, OutbidRole});
        return;
    }
    const QModelIndex i = index(gridRow - 1, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

const GridRow* SnipeGridModel::Row(int gridRow) const
{
    return gridRow >= 1 && gridRow <= m_visibleRows ? &m_rows[gridRow - 1] : nullptr;
}

// The caller may change the end time or the countdown text, so the tick is forgotten; otherwise
// TickTimeToEnd would skip a second it has already done. Writes through the pointer send no
// signal, and it is no longer valid once ApplyListing enlarges m_rows or Clear replaces its
// contents.
GridRow* SnipeGridModel::MutableRow(int gridRow)
{
    if (gridRow < 1 || gridRow > m_visibleRows)
        return nullptr;
    ForgetTick();
    return &m_rows[gridRow - 1];
}

void SnipeGridModel::SetColumnCount(int columns)
{
    if (columns == m_columns || columns < 1 || columns > GridColumn::Count)
        return;
    if (columns > m_columns) {
        // Qt needs the count to change between the begin and end calls. The cells of a hidden
        // column keep their text.
        beginInsertColumns({}, m_columns, columns - 1);
        m_columns = columns;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, columns, m_columns - 1);
        m_columns = columns;
        endRemoveColumns();
    }
}

void SnipeGridModel::SetHeader(int column, const QString& text)
{
    if (column < 0 || column >= GridColumn::Count || m_headers[column] == text)
        return;
    m_headers[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void SnipeGridModel::ApplyListing(const ListingResult& listing, bool commentsEnabled)
{
    // Rows the last listing filled are blanked up to the comment column, so after ten rows and
    // then four, rows 5 to 10 hold no old bids or outbid mark.
    for (int r = 0; r < m_listedRows; ++r) {
        for (int c = 0; c < GridColumn::Comment; ++c)
            m_rows[r].cells[c].clear();
        m_rows[r].outbid = false;
    }
    const int count = static_cast<int>(std::min(listing.rows.size(), kMaxSnipeRows));
    if (static_cast<int>(m_rows.size()) < count)
        m_rows.resize(count);
    for (int r = 0; r < count; ++r) {
        const SnipeRow& in = listing.rows[r];
        GridRow& out = m_rows[r];
        out.cells[GridColumn::ItemId] = FromLatin1(in.itemId);
        out.cells[GridColumn::Title] = FromLatin1(in.title);
        out.cells[GridColumn::Group] = FromLatin1(in.group);
        out.cells[GridColumn::HighBid] = FromLatin1(in.highBid);
        out.cells[GridColumn::MaxBid] = FromLatin1(in.maxBid);
        out.cells[GridColumn::Offset] = FromLatin1(in.offset);
        out.cells[GridColumn::TimeToEnd] = FromLatin1(in.timeToEnd);
        out.cells[GridColumn::StatusMain] = FromLatin1(in.statusMain);
        out.cells[GridColumn::StatusMirror] = FromLatin1(in.statusMirror);
        out.endTime = in.endTime;
        out.mainOffset = in.mainOffset;
        out.groupNumber = in.groupNumber;
        if (in.mirrorOffset)
            out.mirrorOffset = *in.mirrorOffset;
        // Only the comment this record carried: none without comments, never one a row held
        // before (it may belong to another snipe or another account).
        out.comment = commentsEnabled ? FromLatin1(in.comment) : QString();
        out.cells[GridColumn::Comment] = out.comment;
        UpdateOutbid(out);
    }
    m_listedRows = count;
    ForgetTick();

    // The rows are filled before the visible count grows, since views may ask for the new ones as
    // soon as endInsertRows runs. Going from 3 visible rows to 5 inserts indexes 3 to 4. An empty
    // listing still shows one blank row.
    const int visible = std::max(count, 1);
    if (visible > m_visibleRows) {
        beginInsertRows({}, m_visibleRows, visible - 1);
        m_visibleRows = visible;
        endInsertRows();
    } else if (visible < m_visibleRows) {
        beginRemoveRows({}, visible, m_visibleRows - 1);
        m_visibleRows = visible;
        endRemoveRows();
    }
    // The insert and remove calls cover only the difference; the rows that stayed have new
    // contents too.
    emit dataChanged(index(0, 0), index(m_visibleRows - 1, m_columns - 1),
                     {Qt::DisplayRole, Qt::BackgroundRole, Qt::ForegroundRole, OutbidRole});
}

void SnipeGridModel::Clear()
{
    // A full reset, so views discard their indexes and selection; headers and column count stay.
    beginResetModel();
    m_rows.assign(1, GridRow{});
    m_visibleRows = 1;
    m_listedRows = 0;
    ForgetTick();
    endResetModel();
}

int SnipeGridModel::FindListedItem(const QString& itemId) const
{
    // Grid rows start at 1, so 0 can mean not found. An empty id is refused up front, as it would
    // match a listed row without one.
    if (itemId.isEmpty())
        return 0;
    for (int r = 0; r < m_listedRows && r < m_visibleRows; ++r) {
        if (m_rows[r].cells[GridColumn::ItemId] == itemId)
            return r + 1;
    }
    return 0;
}

int SnipeGridModel::TickTimeToEnd(std::int64_t serviceNow)
{
    if (m_tickValid && serviceNow == m_lastTick)
        return 0;
    m_tickValid = true;
    m_lastTick = serviceNow;

    int first = -1;
    int last = -1;
    int changed = 0;
    for (int r = 0; r < m_visibleRows; ++r) {
        GridRow& row = m_rows[r];
        QString& cell = row.cells[GridColumn::TimeToEnd];
        // An empty cell marks a row without a countdown. After an empty listing the blank row can
        // still hold an earlier end time, and this test keeps a countdown from appearing there.
        if (row.endTime == 0 || cell.isEmpty())
            continue;
        const std::string text = FormatTimeLeft(row.endTime, serviceNow);
        if (SameText(cell, text))
            continue;
        // Written in place: the cell's own buffer is reused, so a tick allocates nothing.
        const auto size = static_cast<qsizetype>(text.size());
        cell.resize(size);
        // data() detaches a shared buffer, so texts handed out earlier by Cell do not change.
        QChar* out = cell.data();
        for (qsizetype i = 0; i < size; ++i)
            out[i] = QLatin1Char(text[static_cast<std::size_t>(i)]);
        if (first < 0)
            first = r;
        last = r;
        ++changed;
    }
    // One signal spans the first to the last changed row, so with rows 2 and 7 changed the
    // unchanged ones between are included.
    if (changed > 0)
        emit dataChanged(index(first, GridColumn::TimeToEnd), index(last, GridColumn::TimeToEnd),
                         {Qt::DisplayRole});
    return changed;
}

} // namespace tzm
