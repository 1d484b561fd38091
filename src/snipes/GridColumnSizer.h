#pragma once

#include <QObject>

#include <array>

class QTableView;

namespace tzm
{

// Sets the snipe grid's column widths (FittedColumnWidths) from the grid's width and what the
// headers and usual texts need in the grid's font, and keeps every width the user sets by
// dragging (or double-clicking) a column's edge until the program ends. GUI thread; a child of
// the view.
class GridColumnSizer : public QObject
{
    Q_OBJECT
public:
    explicit GridColumnSizer(QTableView* view);

    void Apply(bool commentsEnabled);
    // The widths the user set, -1 where none.
    const std::array<int, 10>& UserWidths() const { return m_userWidths; }
    // What each column's header and usual texts need in the grid's font (0 for the title and
    // the comment, which take what is left).
    std::array<int, 10> NeededWidths() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* m_view;
    std::array<int, 10> m_userWidths;
    bool m_userResizing = false;
    bool m_applying = false;
};

} // namespace tzm
