#pragma once

#include <QObject>

#include <memory>

#include "desktop/MainWindowLayout.h"
#include "snipes/GridColumnSizer.h"

namespace tzm
{

class TForm1;

// What the main window does as a desktop window beyond its designed layout: the controls follow
// the window's width and font (MainWindowLayout), the grid's columns share the width and keep
// what the user set (GridColumnSizer), and the keyboard reaches everything: label mnemonics,
// names for screen readers, Tab leaving the grid, Enter in the input row adds, Delete on the
// grid deletes the selected snipe (F5 and Ctrl+Q are the menu's). GUI thread; a child of the
// window.
class MainWindowDesktop : public QObject
{
    Q_OBJECT
public:
    explicit MainWindowDesktop(TForm1& form);

    // Places the input row for the window's client width; returns how far the rows below it
    // (the comment row and the grid) move down.
    int LayOut();
    void ApplyColumns(bool commentsEnabled);
    // The smallest client size at which every control stays in the window.
    QSize MinimumClientSize(int designedGridTop) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BindKeys();

    TForm1& m_form;
    std::unique_ptr<MainWindowLayout> m_layout;
    GridColumnSizer* m_columns;
};

} // namespace tzm
