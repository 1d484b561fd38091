#pragma once

#include <QColor>
#include <QPalette>
#include <QVariant>

namespace tzm
{

// The outbid yellow: the same under every palette, so that it stays recognisable, with black
// text that reads on it; a darker yellow while selected.
inline const QColor kOutbidColour(255, 255, 128);
inline const QColor kOutbidSelectedColour(225, 225, 128);
inline const QColor kOutbidTextColour(0, 0, 0);
// Plain rows under a white palette: the base, and the base an eighth of the way to the text.
inline const QColor kPlainColour(255, 255, 255);
inline const QColor kPlainSelectedColour(225, 225, 225);

struct CellColours {
    QColor background;
    QColor text;
};

// The colours of one data cell from what the model answers for its row (Qt::BackgroundRole and
// Qt::ForegroundRole; invalid for a plain row) and the view's palette. A plain row takes the
// palette's base and text; selected, its base moves 30/255 of the way to the text colour (225
// grey on white, as designed, and a lighter grey on a dark palette).
CellColours GridCellColours(const QVariant& background, const QVariant& foreground, bool selected,
                            const QPalette& palette);

// The contrast ratio of two colours by the WCAG 2 formula: 1 (same luminance) to 21.
double ContrastRatio(const QColor& first, const QColor& second);

} // namespace tzm
