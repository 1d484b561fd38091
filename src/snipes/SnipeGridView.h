#pragma once

#include <QPoint>
#include <QString>
#include <QTableView>
#include <QTimer>

namespace tzm
{

class SnipeGridModel;

// The snipe grid's view. Besides what a table view does, the user can drag a row to another
// place: press on it, move the pointer past the drag distance, release over the row whose
// place it should take. A line shows where it will land. The row keeps everything it carries.
class SnipeGridView : public QTableView
{
    Q_OBJECT
public:
    explicit SnipeGridView(QWidget* parent = nullptr);

    bool IsMovingRow() const { return m_moving; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    SnipeGridModel* GridModel() const;
    // The model row a drop at this viewport position puts the moved row in.
    int TargetRow(const QPoint& position) const;
    void EndMove();
    void FollowPointer(const QPoint& position);
    void ScrollAtEdge();
    // -1 or 1 while the position is at the top or bottom edge, otherwise 0.
    int EdgeStep(const QPoint& position) const;

    int m_pressedRow = -1;   // model row under the last left press, or -1
    QString m_pressedItemId; // what it held then: a listing may refill the grid meanwhile
    QPoint m_pressPosition;
    bool m_moving = false;
    int m_targetRow = -1;
    // While the pointer rests at the top or bottom edge with a row, the grid keeps scrolling.
    QTimer m_edgeScroll;
    QPoint m_lastPosition;
};

} // namespace tzm
