#pragma once

#include <QColor>
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace tzm
{

inline const QColor kOutbidColour(255, 255, 128);
inline const QColor kOutbidSelectedColour(225, 225, 128);
inline const QColor kPlainColour(255, 255, 255);
inline const QColor kPlainSelectedColour(225, 225, 225);

// Background of a data cell from its row's High Bid and Max Bid texts.
QColor CellBackground(const QString& highBid, const QString& maxBid, bool selected);

// Paints every data cell (StringGrid1DrawCell): the outbid colouring across the whole row, the
// text on one line, 2 pixels in from the left and top, cut at the cell's edge with no ellipsis.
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
