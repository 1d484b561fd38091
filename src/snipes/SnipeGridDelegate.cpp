#include "snipes/SnipeGridDelegate.h"

#include <QApplication>
#include <QPainter>

#include "platform/Latin1.h"
#include "snipes/ColumnLayout.h"
#include "snipes/OutbidReading.h"

namespace tzm
{

QColor CellBackground(const QString& highBid, const QString& maxBid, bool selected)
{
    const bool outbid = IsOutbid(ToLatin1(highBid), ToLatin1(maxBid));
    if (outbid)
        return selected ? kOutbidSelectedColour : kOutbidColour;
    return selected ? kPlainSelectedColour : kPlainColour;
}

void SnipeGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const QAbstractItemModel* model = index.model();
    const QString high = model->index(index.row(), GridColumn::HighBid).data().toString();
    const QString max = model->index(index.row(), GridColumn::MaxBid).data().toString();
    const bool selected = option.state & QStyle::State_Selected;

    painter->save();
    painter->fillRect(option.rect, CellBackground(high, max, selected));
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QRect textRect = option.rect.adjusted(2, 2, 0, 0);
    painter->setClipRect(option.rect);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data().toString());
    painter->restore();
}

SnipeGridHeader::SnipeGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void SnipeGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const QPalette& pal = palette();
    painter->save();
    painter->fillRect(rect, pal.color(QPalette::Button));
    painter->setPen(pal.color(QPalette::Light));
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    painter->setPen(pal.color(QPalette::Dark));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setPen(pal.color(QPalette::ButtonText));
    painter->setClipRect(rect);
    const QString text =
        model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    painter->drawText(rect.adjusted(2, 2, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

} // namespace tzm
