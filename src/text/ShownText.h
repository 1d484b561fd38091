#pragma once

#include <QString>

#include <string_view>

#include "text/VisibleText.h"

namespace tzm
{

// VisibleText for the windows: 8-bit text, or a QString of Latin-1 characters, as a widget may
// show it (control bytes as "\xHH"). Qt Core only.
QString ShownText(std::string_view latin1, LineBreaks lineBreaks);
QString ShownText(const QString& text, LineBreaks lineBreaks);

// A tooltip that shows the text as it is: Qt takes a tooltip that looks like markup as rich
// text, so the text is handed over as escaped, word-wrapped rich text that renders literally.
// Empty for an empty text.
QString PlainToolTip(const QString& text);

} // namespace tzm
