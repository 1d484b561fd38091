#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace tzm
{

// Paints every data cell (StringGrid1DrawCell) in the colours the model answers for its row (the
// outbid yellow across the whole row) or else the palette's (GridCellColours), the text on one
// line, 2 pixels in from the left and top, cut at the cell's edge with no ellipsis.
class SnipeGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The header row: button-face fill with a one-pixel raised frame, whatever the rows below hold.
class SnipeGridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit SnipeGridHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace tzm
