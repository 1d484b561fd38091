#include "snipes/SnipeGridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "snipes/SnipeGridModel.h"

namespace tzm
{

namespace
{
constexpr int kEdgeScrollMs = 50;
}

SnipeGridView::SnipeGridView(QWidget* parent) : QTableView(parent)
{
    m_edgeScroll.setInterval(kEdgeScrollMs);
    connect(&m_edgeScroll, &QTimer::timeout, this, &SnipeGridView::ScrollAtEdge);
}

SnipeGridModel* SnipeGridView::GridModel() const
{
    return qobject_cast<SnipeGridModel*>(model());
}

int SnipeGridView::TargetRow(const QPoint& position) const
{
    const int rows = model() != nullptr ? model()->rowCount() : 0;
    if (rows == 0)
        return -1;
    const int row = rowAt(position.y());
    if (row >= 0)
        return row;
    // Above the first row or below the last: the nearest end.
    return position.y() < 0 ? 0 : rows - 1;
}

void SnipeGridView::mousePressEvent(QMouseEvent* event)
{
    EndMove();
    m_pressedRow = -1;
    if (event->button() == Qt::LeftButton) {
        const QModelIndex pressed = indexAt(event->position().toPoint());
        if (pressed.isValid()) {
            m_pressedRow = pressed.row();
            m_pressedItemId = pressed.siblingAtColumn(GridColumn::ItemId).data().toString();
            m_pressPosition = event->position().toPoint();
        }
    }
    QTableView::mousePressEvent(event);
}

void SnipeGridView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    // A release that never arrived (the pointer let go elsewhere) ends the carry unmoved.
    if (m_moving && !(event->buttons() & Qt::LeftButton)) {
        EndMove();
        m_pressedRow = -1;
        setState(NoState);
    }
    if (m_pressedRow >= 0 && (event->buttons() & Qt::LeftButton) && !m_moving &&
        (position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance() &&
        model() != nullptr && model()->rowCount() > 1) {
        m_moving = true;
        viewport()->setCursor(Qt::SizeVerCursor);
    }
    if (!m_moving) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    // While a row is carried the selection stays on it instead of following the pointer.
    FollowPointer(position);
    event->accept();
}

void SnipeGridView::FollowPointer(const QPoint& position)
{
    m_lastPosition = position;
    if (EdgeStep(position) == 0)
        m_edgeScroll.stop();
    else if (!m_edgeScroll.isActive())
        m_edgeScroll.start();
    const int target = TargetRow(position);
    if (target != m_targetRow) {
        m_targetRow = target;
        viewport()->update();
    }
}

int SnipeGridView::EdgeStep(const QPoint& position) const
{
    const int edge = verticalHeader()->defaultSectionSize() / 2;
    if (position.y() < edge)
        return -1;
    return position.y() > viewport()->height() - edge ? 1 : 0;
}

void SnipeGridView::ScrollAtEdge()
{
    const int step = EdgeStep(m_lastPosition);
    if (!m_moving || step == 0) {
        m_edgeScroll.stop();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + step);
    FollowPointer(m_lastPosition);
}

void SnipeGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_moving || event->button() != Qt::LeftButton) {
        if (event->button() == Qt::LeftButton)
            m_pressedRow = -1;
        QTableView::mouseReleaseEvent(event);
        return;
    }
    const int from = m_pressedRow;
    const int to = TargetRow(event->position().toPoint());
    EndMove();
    m_pressedRow = -1;
    // The press left the view selecting; the release that would end that is taken here.
    setState(NoState);
    SnipeGridModel* grid = GridModel();
    // A row that a listing rewrote while it was carried is not the one the user took.
    if (grid != nullptr && to >= 0 && grid->Cell(from + 1, GridColumn::ItemId) == m_pressedItemId &&
        grid->MoveRow(from + 1, to + 1))
        selectRow(to);
    event->accept();
}

void SnipeGridView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
}

void SnipeGridView::focusOutEvent(QFocusEvent* event)
{
    EndMove();
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void SnipeGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The focus frame spans the whole row, beyond the cells the base class repaints.
    if (hasFocus())
        viewport()->update();
}

void SnipeGridView::EndMove()
{
    if (!m_moving)
        return;
    m_moving = false;
    m_targetRow = -1;
    m_edgeScroll.stop();
    viewport()->unsetCursor();
    viewport()->update();
}

void SnipeGridView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (hasFocus() && currentIndex().isValid()) {
        // The focus shows as a frame around the current row, in the text colour, so that it
        // stands out on a selected row and an unselected one, in light and dark palettes alike.
        const int row = currentIndex().row();
        const int width =
            std::min(viewport()->width(), horizontalHeader()->length() - horizontalOffset());
        QPainter painter(viewport());
        painter.setPen(QPen(palette().color(QPalette::Text), 2));
        painter.drawRect(
            QRect(0, rowViewportPosition(row), width, rowHeight(row)).adjusted(1, 1, -1, -1));
    }
    if (!m_moving || m_targetRow < 0 || m_targetRow == m_pressedRow)
        return;
    // The line sits on the edge the moved row will cross: below the target when it goes down.
    const int top = rowViewportPosition(m_targetRow);
    const int y = m_targetRow > m_pressedRow ? top + rowHeight(m_targetRow) - 1 : top;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}

} // namespace tzm
