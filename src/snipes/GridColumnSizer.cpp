/*
 * Sizes the grid's columns to the view and remembers the widths the user drags. Apply measures the
 * usual texts, has FittedColumnWidths compute the widths and sets them on the view. Two flags tell
 * the user's resizes from its own, so that only the former are kept for later calls.
 */
#include "snipes/GridColumnSizer.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

#include <cmath>

#include "snipes/ColumnFit.h"
#include "snipes/ColumnLayout.h"

namespace tzm
{
namespace
{

// The cell's text starts 2 pixels in; a little room after it keeps it off the next column.
constexpr int kCellPadding = 8;

} // namespace

GridColumnSizer::GridColumnSizer(QTableView* view) : QObject(view), m_view(view)
{
    // -1 marks a column the user has not set; 0 would count as a chosen width.
    m_userWidths.fill(-1);
    QHeaderView* header = view->horizontalHeader();
    // Mouse events reach the header's viewport, not the header itself, so the filter sits there.
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_userResizing && !m_applying && column >= 0 && column < 10)
            m_userWidths[column] = width;
    });
}

std::array<int, 10> GridColumnSizer::NeededWidths() const
{
    const QFontMetricsF metrics(m_view->font());
    auto width = [&metrics](std::string_view text) {
        return static_cast<int>(std::ceil(
                   metrics.horizontalAdvance(QString::fromLatin1(text.data(), text.size())))) +
               kCellPadding;
    };
    std::array<int, 10> needed{};
    for (int c = 0; c < 10; ++c) {
        const auto usual = UsualColumnTexts(c);
        // Title and Comment stay at 0, as they have no width to grow to.
        if (usual.empty())
            continue;
        needed[c] = width(kGridHeaders[c]);
        for (std::string_view text : usual)
            needed[c] = std::max(needed[c], width(text));
    }
    return needed;
}

void GridColumnSizer::Apply(bool commentsEnabled)
{
    const auto widths =
        FittedColumnWidths(m_view->width(), commentsEnabled, NeededWidths(), m_userWidths);
    const int columns = m_view->model() != nullptr ? m_view->model()->columnCount() : 0;
    // setColumnWidth emits sectionResized before it returns; without this flag, a call made while
    // the button is down would store computed widths as the user's.
    m_applying = true;
    for (int c = 0; c < columns && c < 10; ++c) {
        if (widths[c] >= 0)
            m_view->setColumnWidth(c, widths[c]);
    }
    m_applying = false;
}

bool GridColumnSizer::eventFilter(QObject* watched, QEvent* event)
{
    // Only widths changed while the user's button is down on the header are the user's.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a double-click arrives as this event, and a double-click on a divider
    // can resize the column too.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_userResizing = true;
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_userResizing = false;
        break;
    default:
        break;
    }
    // The event is passed on, not consumed, so the header still does the dragging; the filter runs
    // first, so the flag is set before any resize.
    return QObject::eventFilter(watched, event);
}

} // namespace tzm
