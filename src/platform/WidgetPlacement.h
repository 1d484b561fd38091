#pragma once

namespace tzm
{

// Puts a control at its place in its parent (left, top, width, height) and hands it back, so
// that a window lists its controls one to a line.
template <typename W> W* Place(W* widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

} // namespace tzm
