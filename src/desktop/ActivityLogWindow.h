#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QTimer>

#include <deque>

#include "text/ActivityLog.h"

class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace tzm
{

// The entries of an activity log as rows: local time, service time, where it was shown, the
// text (plain, control bytes as escapes). Keeps as many rows as the log keeps entries.
class ActivityLogModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { LocalTime, ServiceTime, Where, Text, ColumnCount };

    explicit ActivityLogModel(const ActivityLog& log, QObject* parent = nullptr);

    // Takes the entries that arrived since the last call; true when rows were added.
    bool TakeNewEntries();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const ActivityLog& m_log;
    std::deque<ActivityEntry> m_entries;
    std::uint64_t m_lastSequence = 0;
};

// Tools > Activity log: every status text and message of this session, newest last, read-only,
// copyable and filterable, and kept current while it is shown. GUI thread only.
class ActivityLogWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ActivityLogWindow(const ActivityLog& log, QWidget* parent = nullptr);

    // Takes new entries now (a timer does it every quarter second while the window is shown).
    void Refresh();
    // The selected rows as text lines (tab between the columns), or every row the filter shows
    // when none is selected; what "Copy" puts on the clipboard.
    QString CopyText() const;
    void CopyToClipboard() const;
    int ShownRows() const;

    QLineEdit* Filter;
    QTableView* List;
    QPushButton* CopyButton;
    QPushButton* CloseButton;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ActivityLogModel* m_model;
    QSortFilterProxyModel* m_filtered;
    QTimer m_timer;
};

} // namespace tzm
