/*
 * Reflows a row of control groups when the window's width changes. The designed rectangles are
 * read once and kept; FitLabels derives the placed rectangles and group extents from them, and
 * Flow turns the extents into one shift per group plus the drop of the rows below. Only Apply
 * writes geometry to the widgets. The width queries work on the extents of the last FitLabels run.
 */
#include "desktop/MainWindowLayout.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace tzm
{
namespace
{

constexpr int kRightMargin = 8;     // the designed row ends 8 pixels before the window's edge
constexpr int kGroupGap = 14;       // between groups on one line
constexpr int kLineGap = 5;         // between lines of the input row
constexpr int kNarrowestField = 40; // the comment field never gets narrower

// A label's place grown to what its text needs in its font.
QRect Grown(QWidget* widget, const QRect& place)
{
    auto* label = qobject_cast<QLabel*>(widget);
    if (label == nullptr)
        return place;
    return QRect(place.topLeft(), place.size().expandedTo(label->sizeHint()));
}

} // namespace

// The controls must already stand in their designed places, since their geometry is read here and
// not again. The offsets go in as label, selector, label, selector, because FitLabels addresses
// them by index. The closing FitLabels fills the extents, so MinimumWidth can be asked before the
// first Apply.
MainWindowLayout::MainWindowLayout(const MainWindowControls& controls) : m_controls(controls)
{
    auto item = [](QWidget* widget) {
        return Item{widget, widget->geometry(), widget->geometry()};
    };
    Group items;
    for (QWidget* widget : controls.itemGroup)
        items.items.push_back(item(widget));
    Group offsets;
    for (QWidget* widget :
         {static_cast<QWidget*>(controls.offsetMainLabel), controls.offsetMain,
          static_cast<QWidget*>(controls.offsetMirrorLabel), controls.offsetMirror})
        offsets.items.push_back(item(widget));
    Group buttons;
    for (QWidget* widget : controls.buttons)
        buttons.items.push_back(item(widget));
    m_groups = {items, offsets, buttons};
    // Taken from the designed places, not the grown ones, so a label that grows past this edge
    // also counts as drop.
    for (const Group& group : m_groups) {
        for (const Item& i : group.items)
            m_rowBottom = std::max(m_rowBottom, i.designed.bottom());
    }
    m_commentLabel = item(controls.commentLabel);
    m_comment = item(controls.comment);
    FitLabels();
}

void MainWindowLayout::FitLabels()
{
    // Each run starts again from the designed places, so repeated calls do not add up their
    // pushes.
    for (Group& group : m_groups) {
        for (Item& i : group.items)
            i.placed = Grown(i.widget, i.designed);
    }
    // In a line of label-field pairs, a label that outgrew its place pushes what follows.
    std::vector<Item>& line = m_groups[0].items;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        // QRect::right() is the last pixel inside, so right() + 1 is the first free one. A label
        // at 10 that is 50 wide ends at 59; a field at 55 overlaps by 60 - 55 = 5, and it and all
        // that follow move 5 right. Later pairs are measured after that move.
        const int overlap = line[i].placed.right() + 1 - line[i + 1].placed.left();
        if (qobject_cast<QLabel*>(line[i].widget) != nullptr && overlap > 0) {
            for (std::size_t j = i + 1; j < line.size(); ++j)
                line[j].placed.translate(overlap, 0);
        }
    }
    // The offset selectors stay in one column beside the wider of their labels.
    std::vector<Item>& offsets = m_groups[1].items;
    // The zero keeps the selectors from moving left when both labels leave room.
    const int push = std::max({0, offsets[0].placed.right() + 1 - offsets[1].placed.left(),
                               offsets[2].placed.right() + 1 - offsets[3].placed.left()});
    offsets[1].placed.translate(push, 0);
    offsets[3].placed.translate(push, 0);

    m_commentLabel.placed = Grown(m_commentLabel.widget, m_commentLabel.designed);
    m_comment.placed = m_comment.designed;
    const int commentOverlap = m_commentLabel.placed.right() + 1 - m_comment.placed.left();
    // setLeft keeps the right edge, so the field gives up width instead of moving.
    if (commentOverlap > 0)
        m_comment.placed.setLeft(m_comment.placed.left() + commentOverlap);

    for (Group& group : m_groups) {
        // Uniting with a null rectangle yields the other one, so the first item sets the extent.
        group.extent = QRect();
        for (const Item& i : group.items)
            group.extent |= i.placed;
    }
}

// Computes shifts without moving a widget. Once one group wraps, the later ones stay below too,
// even if one would fit on the first line, which keeps their order.
MainWindowLayout::Placement MainWindowLayout::Flow(int clientWidth) const
{
    Placement placement;
    const int left = m_groups[0].extent.left();
    int lineTop = 0;
    int lineBottom = 0;
    int cursor = 0;
    bool wrapped = false;
    int bottom = 0;
    int previousRight = -1;
    for (const Group& group : m_groups) {
        QRect at = group.extent;
        if (!wrapped) {
            // On the first line each group keeps its designed place unless the one before it
            // grew into it.
            if (previousRight >= 0 && at.left() < previousRight + 1 + kGroupGap / 2)
                at.moveLeft(previousRight + 1 + kGroupGap / 2);
            // The first group stays on the first line at whatever width. A later one ending at 491
            // needs a client width of 491 + 1 + 8 = 500.
            if (previousRight < 0 || at.right() + 1 + kRightMargin <= clientWidth) {
                placement.moves.push_back(at.topLeft() - group.extent.topLeft());
                previousRight = at.right();
                lineBottom = std::max(lineBottom, at.bottom());
                bottom = std::max(bottom, at.bottom());
                continue;
            }
            wrapped = true;
            lineTop = lineBottom + 1 + kLineGap;
            cursor = left;
        }
        // Lines below the first: groups side by side from the left edge while they fit.
        if (cursor > left && cursor + at.width() + kRightMargin > clientWidth) {
            lineTop = lineBottom + 1 + kLineGap;
            cursor = left;
        }
        at.moveTopLeft(QPoint(cursor, lineTop));
        placement.moves.push_back(at.topLeft() - group.extent.topLeft());
        cursor = at.right() + 1 + kGroupGap;
        lineBottom = std::max(lineBottom, at.bottom());
        bottom = std::max(bottom, at.bottom());
    }
    // Zero while nothing reaches below the designed row.
    placement.drop = std::max(0, bottom - m_rowBottom);
    return placement;
}

int MainWindowLayout::Apply(int clientWidth)
{
    // Fitted again on each call, because a label's size hint follows its current font.
    FitLabels();
    const Placement placement = Flow(clientWidth);
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        for (const Item& i : m_groups[g].items)
            i.widget->setGeometry(i.placed.translated(placement.moves[g]));
    }
    m_commentLabel.widget->setGeometry(m_commentLabel.placed.translated(0, placement.drop));
    QRect comment = m_comment.placed.translated(0, placement.drop);
    // Ends the field at the right margin without widening it past its placed width: at x 80 in a
    // client 400 wide, a field of 400 becomes 400 - 8 - 80 = 312. The lower limit wins when less
    // than 40 is left.
    comment.setWidth(std::max(kNarrowestField,
                              std::min(comment.width(), clientWidth - kRightMargin - comment.x())));
    m_comment.widget->setGeometry(comment);
    return placement.drop;
}

int MainWindowLayout::MinimumWidth() const
{
    const int left = m_groups[0].extent.left();
    // The first group does not wrap, so its right edge counts as it stands; the others count as if
    // they started a line at the left edge.
    int widest = m_groups[0].extent.right() + 1;
    for (const Group& group : m_groups)
        widest = std::max(widest, left + group.extent.width());
    return std::max(widest, m_commentLabel.placed.right() + 1 + kNarrowestField) + kRightMargin;
}

int MainWindowLayout::DropAtMinimumWidth() const
{
    return Flow(MinimumWidth()).drop;
}

} // namespace tzm
