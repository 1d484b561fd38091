#pragma once

#include <QRect>

#include <vector>

class QLabel;
class QWidget;

namespace tzm
{

// The main window's controls that the layout moves, in groups that stay together.
struct MainWindowControls {
    // The item id, maximum bid and group: label, field, label, field, selector.
    std::vector<QWidget*> itemGroup;
    // The two offsets: label and selector above, label and selector below.
    QLabel* offsetMainLabel = nullptr;
    QWidget* offsetMain = nullptr;
    QLabel* offsetMirrorLabel = nullptr;
    QWidget* offsetMirror = nullptr;
    // Add, Edit, Delete, Refresh.
    std::vector<QWidget*> buttons;
    // The comment row below the input row.
    QLabel* commentLabel = nullptr;
    QWidget* comment = nullptr;
};

// Places the main window's input row for a client width. At the designed width and wider every
// control keeps its designed place (labels grow to their text when the font needs it, pushing
// their fields right only when they would overlap). Narrower, the buttons, and then the offsets,
// move to lines of their own below, so that every control stays in the window down to
// MinimumWidth(); the comment row and the grid move down with them. GUI thread.
class MainWindowLayout
{
public:
    // The controls' geometry now is their designed place.
    explicit MainWindowLayout(const MainWindowControls& controls);

    // Places the controls; returns how far the rows below the input row move down.
    int Apply(int clientWidth);
    // The narrowest client width that keeps every control inside.
    int MinimumWidth() const;
    // How far the rows below move down at the narrowest width.
    int DropAtMinimumWidth() const;

private:
    struct Item {
        QWidget* widget;
        QRect designed;
        QRect placed; // in its group, before the group moves
    };
    struct Group {
        std::vector<Item> items;
        QRect extent; // of the placed items
    };
    struct Placement {
        std::vector<QPoint> moves; // per group
        int drop = 0;
    };

    void FitLabels();
    Placement Flow(int clientWidth) const;

    MainWindowControls m_controls;
    std::vector<Group> m_groups; // item group, offsets, buttons
    Item m_commentLabel{};
    Item m_comment{};
    int m_rowBottom = 0; // the designed input row's bottom edge
};

} // namespace tzm
