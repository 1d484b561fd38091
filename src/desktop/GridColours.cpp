/*
 * Turns a row's model colours and the view's palette into the pair a cell is painted with, and
 * measures how well two colours stand apart.
 */
#include "desktop/GridColours.h"

#include <algorithm>
#include <cmath>

namespace tzm
{
namespace
{

constexpr int kSelectionStep = 30;

int Towards(int from, int to)
{
    // Multiplying before dividing keeps the fraction in whole numbers: 255 towards 0 gives 255 -
    // 7650 / 255 = 225, and 0 towards 255 gives 30.
    return from + (to - from) * kSelectionStep / 255;
}

double Linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

} // namespace

CellColours GridCellColours(const QVariant& background, const QVariant& foreground, bool selected,
                            const QPalette& palette)
{
    CellColours colours;
    // A variant that holds no QColor, an invalid one included, falls back to the palette.
    colours.background = background.userType() == QMetaType::QColor ? background.value<QColor>()
                                                                    : palette.color(QPalette::Base);
    colours.text = foreground.userType() == QMetaType::QColor ? foreground.value<QColor>()
                                                              : palette.color(QPalette::Text);
    if (!selected)
        return colours;
    // Tested before the blend, which would give the yellow a blue of 113 under black text instead
    // of the fixed 128.
    if (colours.background == kOutbidColour) {
        colours.background = kOutbidSelectedColour;
        return colours;
    }
    const QColor base = colours.background.toRgb();
    const QColor text = colours.text.toRgb();
    colours.background =
        QColor(Towards(base.red(), text.red()), Towards(base.green(), text.green()),
               Towards(base.blue(), text.blue()));
    return colours;
}

double ContrastRatio(const QColor& first, const QColor& second)
{
    const double a = Luminance(first);
    const double b = Luminance(second);
    // Taking the lighter one as numerator makes the argument order irrelevant; white and black
    // give 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace tzm
