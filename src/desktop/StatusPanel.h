#pragma once

#include <QLabel>
#include <QString>

namespace tzm
{

// One panel of a status bar. Its text is plain (never markup) on one line, control bytes as
// escapes; a text wider than the panel is elided with "…" and the whole text is in the panel's
// tooltip. text() gives the whole text as shown (escapes included). GUI thread only.
class StatusPanel : public QLabel
{
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    // The text as it was given: a QString of Latin-1 characters.
    void setText(const QString& text);
    // What the panel shows right now: the text, or its elided form.
    QString ShownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextArea() const;
};

// The width of each of `panels` status panels: the basis width at the default window width
// and below, and an even share of every pixel the window is wider.
int StatusPanelWidth(int windowWidth, int defaultWindowWidth, int basisWidth, int panels);

} // namespace tzm
