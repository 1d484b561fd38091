#include "text/ShownText.h"

#include <string>

#include "text/Latin1.h"

namespace tzm
{

QString ShownText(std::string_view latin1, LineBreaks lineBreaks)
{
    return FromLatin1(VisibleText(latin1, lineBreaks));
}

QString ShownText(const QString& text, LineBreaks lineBreaks)
{
    // Most texts hold no control byte: they are shown as they are, without a copy (the grid
    // asks for every visible cell at every paint).
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x100 && IsEscapedByte(static_cast<unsigned char>(u), lineBreaks))
            return ShownText(ToLatin1(text), lineBreaks);
    }
    return text;
}

QString PlainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Escaped markup in a paragraph that keeps spaces and line breaks and wraps long lines.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace tzm
