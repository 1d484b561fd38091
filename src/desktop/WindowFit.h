#pragma once

#include <QRect>

#include <vector>

class QDialog;
class QLabel;
class QWidget;

namespace tzm
{

// Where a window's frame goes so that it lies wholly on the available area: a frame that is
// not larger than the area keeps its place, moved inside when it hangs over an edge (or
// centred when `centre`); a larger one is cut to the area and centred.
QRect PlaceInside(const QRect& frame, const QRect& available, bool centre);

// Puts a top-level window wholly on the available area of its screen (GUI thread): shrinks it
// when its frame is larger than the area (never below its minimum size), then moves it as
// PlaceInside says. Call it where the window is about to be shown.
void FitOnScreen(QWidget* window, bool centre);

// The available area of the screen a window is on, or would open on.
QRect AvailableArea(const QWidget* window);

// Widens and heightens a label to what its text needs in the font it uses (never shrinks it),
// so that no text is cut at any scale.
void FitLabelToText(QLabel* label);

// Narrows a fixed-size dialog to `width`: its lines of text (`lines`) end at the new right
// margin, wrapping onto more lines where their text no longer fits, with everything below a
// grown line moved down and the dialog made as much taller; other controls that would stick out
// move left. For a dialog whose designed width is wider than the screen.
void NarrowDialog(QDialog* dialog, int width, const std::vector<QLabel*>& lines);

// A dialog of one size: a title bar with the close button only, no maximise button.
void MakeFixedSizeDialog(QDialog* dialog);

} // namespace tzm
