/*
 * Paints the snipe grid by hand: the delegate draws a data cell and the header view draws a column
 * title, both as a filled rectangle with one clipped line of text on it. The base classes'
 * painting is not called, so their focus frames, icons and sort marks do not appear.
 */
#include "snipes/SnipeGridDelegate.h"

#include <QApplication>
#include <QPainter>

#include "desktop/GridColours.h"

namespace tzm
{

void SnipeGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const CellColours colours = GridCellColours(
        index.data(Qt::BackgroundRole), index.data(Qt::ForegroundRole), selected, option.palette);

    // The painter is shared between cells, so the font, pen and clip set here have to be undone by
    // restore; otherwise the clip would cut off whatever is painted next.
    painter->save();
    painter->fillRect(option.rect, colours.background);
    painter->setFont(option.font);
    painter->setPen(colours.text);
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
    // Drawn after the light lines, so the top right and bottom left corners come out dark.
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
