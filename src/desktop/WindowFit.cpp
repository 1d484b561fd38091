/*
 * Fits windows, labels and dialogs to the room that the screen and the font leave them.
 * FitOnScreen asks AvailableArea for the room, settles the client size first and then has
 * PlaceInside compute the frame's position. PlaceInside is plain arithmetic on rectangles and
 * touches no window. NarrowDialog works on a dialog's direct children in two passes, first across,
 * then down.
 */
#include "desktop/WindowFit.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace tzm
{

QRect PlaceInside(const QRect& frame, const QRect& available, bool centre)
{
    QRect placed(frame.topLeft(), frame.size().boundedTo(available.size()));
    // A changed size means the frame was cut to the area, so its old position no longer applies.
    if (centre || placed.size() != frame.size()) {
        placed.moveCenter(available.center());
        return placed;
    }
    // With an area ending at 999, a frame 200 wide at 900 ends at 1099 and moves back to 800. It
    // fits by now, so mending one edge cannot push it over the opposite one.
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    return placed;
}

QRect AvailableArea(const QWidget* window)
{
    QScreen* screen = window->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // Without any screen the rectangle is empty, and FitOnScreen then leaves the window as it is.
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void FitOnScreen(QWidget* window, bool centre)
{
    const QRect available = AvailableArea(window);
    if (available.isEmpty())
        return;
    // The frame around the client area; known once the window exists on the platform.
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    // resize() takes the client size while move() places the frame, so the difference is carried
    // along.
    const int extraWidth = frame.width() - client.width();
    const int extraHeight = frame.height() - client.height();
    const QSize room(available.width() - extraWidth, available.height() - extraHeight);
    // The minimum is applied last and therefore wins over the room; PlaceInside then cuts the
    // rectangle it is given, and only the position is used.
    const QSize size = client.size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != client.size())
        window->resize(size);
    const QRect placed = PlaceInside(
        QRect(frame.topLeft(), QSize(size.width() + extraWidth, size.height() + extraHeight)),
        available, centre);
    window->move(placed.topLeft());
}

void FitLabelToText(QLabel* label)
{
    const QSize needed = label->sizeHint();
    const QRect place = label->geometry();
    if (needed.width() > place.width() || needed.height() > place.height())
        label->resize(place.size().expandedTo(needed));
}

void NarrowDialog(QDialog* dialog, int width, const std::vector<QLabel*>& lines)
{
    constexpr int kMargin = 8;
    const int right = width - kMargin;
    // Direct children only: deeper ones are placed relative to their own parent and move with it.
    const QList<QWidget*> children =
        dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->isWindow())
            continue;
        QRect place = child->geometry();
        // For a width of 300 the content ends before 292. A child whose last pixel is 309 sticks
        // out by 18: a text line is cut to end at 291, another control moves 18 left, but not past
        // the left margin.
        const int overflow = place.right() + 1 - right;
        if (overflow <= 0)
            continue;
        if (std::find(lines.begin(), lines.end(), child) != lines.end())
            place.setRight(right - 1);
        else
            place.moveLeft(std::max(kMargin, place.left() - overflow));
        child->setGeometry(place);
    }
    int grown = 0;
    // Going from top to bottom, each line is measured where the lines above it have already pushed
    // it.
    std::vector<QLabel*> topDown(lines);
    std::sort(topDown.begin(), topDown.end(),
              [](const QLabel* a, const QLabel* b) { return a->y() < b->y(); });
    for (QLabel* line : topDown) {
        if (line->sizeHint().width() <= line->width())
            continue;
        line->setWordWrap(true);
        const int more = line->heightForWidth(line->width()) - line->height();
        if (more <= 0)
            continue;
        const int below = line->geometry().bottom();
        for (QWidget* child : children) {
            if (!child->isWindow() && child->y() > below)
                child->move(child->x(), child->y() + more);
        }
        line->resize(line->width(), line->height() + more);
        grown += more;
    }
    dialog->setFixedSize(width, dialog->height() + grown);
}

void MakeFixedSizeDialog(QDialog* dialog)
{
    // Replaces all window flags, and Qt hides a visible window when they change, so call it before
    // the dialog is shown.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

} // namespace tzm
