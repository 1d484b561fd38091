/*
 * Shows one line of text cut to the panel's current width. setText stores the whole escaped text
 * in the label and the tooltip, and paintEvent works out the elided form anew, so a panel that
 * widens shows more without another setText.
 */
#include "desktop/StatusPanel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

#include "text/ShownText.h"

namespace tzm
{

StatusPanel::StatusPanel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setOpenExternalLinks(false);
    setWordWrap(false);
}

// QLabel's setText is not virtual, so a call through a QLabel pointer bypasses the escaping and
// the tooltip.
void StatusPanel::setText(const QString& text)
{
    // The namespace is spelled out because the member ShownText would otherwise hide the free
    // function.
    const QString shown = tzm::ShownText(text, LineBreaks::Escape);
    QLabel::setText(shown);
    setToolTip(PlainToolTip(shown));
    update();
}

QRect StatusPanel::TextArea() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString StatusPanel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, TextArea().width()));
}

QSize StatusPanel::sizeHint() const
{
    // The layout gives the panel its width; a long text must not widen it.
    return {0, QLabel::sizeHint().height()};
}

QSize StatusPanel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

// Draws frame and text itself, since QLabel's own painting would not elide.
void StatusPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, TextArea(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

int StatusPanelWidth(int windowWidth, int defaultWindowWidth, int basisWidth, int panels)
{
    if (panels < 1 || windowWidth <= defaultWindowWidth)
        return basisWidth;
    // The division drops the remainder: 30 extra pixels over 4 panels give each 7, and 2 stay
    // unshared. The test above also keeps a panel count of 0 from reaching it.
    return basisWidth + (windowWidth - defaultWindowWidth) / panels;
}

} // namespace tzm
