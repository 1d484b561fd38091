/*
 * Shows the activity log as a filterable table that keeps itself current while it is visible. The
 * window polls on a timer: each refresh has the model fetch the entries after the last sequence
 * number it saw, and the model keeps its own copy, bounded by the log's capacity. The view and the
 * copy function work on the filter proxy, so both deal in filtered rows, not in model rows. The
 * model holds a reference to the log, which must therefore outlive the window.
 */
#include "desktop/ActivityLogWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <set>

#include "text/ShownText.h"

namespace tzm
{
namespace
{

using namespace std::chrono_literals;

// Takes milliseconds, while ServiceText takes whole seconds. Both show the time in the computer's
// time zone.
QString LocalText(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString ServiceText(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One line of the list: a text's final line break adds nothing to read.
QString EntryText(const ActivityEntry& entry)
{
    std::string_view text = entry.text;
    // Removes all trailing breaks, so "done\r\n" shows as "done". Breaks inside the text stay and
    // are escaped, which keeps the entry on one line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return ShownText(text, LineBreaks::Escape);
}

// Wide enough for a time of this form in the list's font, seconds and all, whatever its digits.
int TimeColumnWidth(const QTableView* list, QString form)
{
    const QFontMetrics metrics = list->fontMetrics();
    // Digits can differ in width in a proportional font. The widest one replaces each 0 of the
    // form: if that is 8, 0000-00-00 is measured as 8888-88-88.
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    form.replace(QLatin1Char('0'), widest);
    // The item's text margins on both sides, and a few pixels to spare.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    return metrics.horizontalAdvance(form) + 2 * margin + 4;
}

} // namespace

ActivityLogModel::ActivityLogModel(const ActivityLog& log, QObject* parent)
    : QAbstractTableModel(parent), m_log(log)
{
}

// Copies what the log gained since the last call and tells whether rows were added. For example,
// with a capacity of 100, 90 rows held and 30 fresh entries, the overflow is 20: rows 0 to 19 go,
// 70 remain, and the new ones become rows 70 to 99.
bool ActivityLogModel::TakeNewEntries()
{
    std::vector<ActivityEntry> fresh = m_log.EntriesAfter(m_lastSequence);
    if (fresh.empty())
        return false;
    m_lastSequence = fresh.back().sequence;
    const std::size_t capacity = m_log.Capacity();
    // After this cut fresh is no larger than the capacity, so the overflow below can never exceed
    // the number of rows held.
    if (fresh.size() > capacity)
        fresh.erase(fresh.begin(), fresh.end() - static_cast<std::ptrdiff_t>(capacity));
    // As many rows as the log keeps: the oldest go first.
    const std::size_t overflow =
        m_entries.size() + fresh.size() > capacity ? m_entries.size() + fresh.size() - capacity : 0;
    if (overflow > 0) {
        // Qt takes the last row inclusively and must be told before and after the entries change,
        // or the proxy and the view lose track of their rows. With no overflow the range would end
        // at -1, hence the test above.
        beginRemoveRows({}, 0, static_cast<int>(overflow) - 1);
        m_entries.erase(m_entries.begin(),
                        m_entries.begin() + static_cast<std::ptrdiff_t>(overflow));
        endRemoveRows();
    }
    // Taken after the removal, since the first new row follows the rows that are left.
    const int first = static_cast<int>(m_entries.size());
    beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
    for (ActivityEntry& entry : fresh)
        m_entries.push_back(std::move(entry));
    endInsertRows();
    return true;
}

// The table is flat: a valid parent is a cell, and cells have no children.
int ActivityLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int ActivityLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ActivityLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ActivityEntry& entry = m_entries[static_cast<std::size_t>(index.row())];
    // The filter and the copied text use this role too, so they work on the formatted times and
    // escaped text that the user sees.
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case LocalTime:
            return LocalText(entry.localMs);
        case ServiceTime:
            return ServiceText(entry.serviceSeconds);
        case Where:
            return QString::fromStdString(entry.source);
        case Text:
            return EntryText(entry);
        default:
            break;
        }
    }
    // The list shows breaks as escapes and cuts long text off; the tooltip keeps the breaks and
    // gives the text in full.
    if (role == Qt::ToolTipRole && index.column() == Text)
        return PlainToolTip(ShownText(entry.text, LineBreaks::Keep));
    return {};
}

QVariant ActivityLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case LocalTime:
        return QStringLiteral("Local time");
    case ServiceTime:
        return QStringLiteral("Tovak time");
    case Where:
        return QStringLiteral("Where");
    case Text:
        return QStringLiteral("Text");
    default:
        return {};
    }
}

ActivityLogWindow::ActivityLogWindow(const ActivityLog& log, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ActivityLog"));
    setWindowTitle(QStringLiteral("Activity log"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    resize(820, 420);

    m_model = new ActivityLogModel(log, this);
    m_filtered = new QSortFilterProxyModel(this);
    m_filtered->setSourceModel(m_model);
    // -1 makes the filter look in all columns, so a time or a source can be searched for as well
    // as the text.
    m_filtered->setFilterKeyColumn(-1);
    m_filtered->setFilterCaseSensitivity(Qt::CaseInsensitive);

    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setPlaceholderText(QStringLiteral("Filter"));
    Filter->setClearButtonEnabled(true);
    // A fixed string, so characters such as . or * in the filter stand for themselves.
    connect(Filter, &QLineEdit::textChanged, m_filtered,
            &QSortFilterProxyModel::setFilterFixedString);

    List = new QTableView(this);
    List->setObjectName(QStringLiteral("List"));
    List->setModel(m_filtered);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setWordWrap(false);
    List->setTextElideMode(Qt::ElideRight);
    List->verticalHeader()->hide();
    List->horizontalHeader()->setStretchLastSection(true);
    List->setColumnWidth(ActivityLogModel::LocalTime,
                         TimeColumnWidth(List, QStringLiteral("0000-00-00 00:00:00.000")));
    List->setColumnWidth(ActivityLogModel::ServiceTime,
                         TimeColumnWidth(List, QStringLiteral("0000-00-00 00:00:00")));
    List->setColumnWidth(ActivityLogModel::Where, 110);
    auto* copy = new QAction(List);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut acts only while the list itself has the focus, which leaves the usual copy key
    // to the filter field.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] { CopyToClipboard(); });
    List->addAction(copy);

    CopyButton = new QPushButton(QStringLiteral("Copy"), this);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    connect(CopyButton, &QPushButton::clicked, this, [this] { CopyToClipboard(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Filter, 1);
    buttons->addWidget(CopyButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(List, 1);

    m_timer.setInterval(250ms);
    connect(&m_timer, &QTimer::timeout, this, [this] { Refresh(); });
    // Fills the list before the window is first shown. The timer is not started here but in
    // showEvent.
    Refresh();
}

void ActivityLogWindow::Refresh()
{
    // Follow the newest entry only when the user is already looking at the end of the list.
    QScrollBar* bar = List->verticalScrollBar();
    // Must be read before new rows come in, because they raise the maximum and the bar would no
    // longer seem to be at the end. An empty list counts as being at the end.
    const bool atEnd = bar->value() >= bar->maximum();
    // TakeNewEntries stands first so that it runs even when the user has scrolled up; the other
    // way round, the list would stop growing then.
    if (m_model->TakeNewEntries() && atEnd)
        List->scrollToBottom();
}

QString ActivityLogWindow::CopyText() const
{
    // The set puts the rows in shown order, whatever order they were selected in.
    std::set<int> rows;
    for (const QModelIndex& index : List->selectionModel()->selectedRows())
        rows.insert(index.row());
    // With nothing selected, all rows that pass the filter are copied.
    if (rows.empty()) {
        for (int r = 0; r < m_filtered->rowCount(); ++r)
            rows.insert(r);
    }
    QString text;
    // Each row becomes one line with a tab between its columns, which pastes into a spreadsheet as
    // cells. Row numbers are those of the proxy, as in the selection.
    for (int r : rows) {
        for (int c = 0; c < ActivityLogModel::ColumnCount; ++c) {
            if (c > 0)
                text += QLatin1Char('\t');
            text += m_filtered->index(r, c).data().toString();
        }
        text += QLatin1Char('\n');
    }
    return text;
}

void ActivityLogWindow::CopyToClipboard() const
{
    QApplication::clipboard()->setText(CopyText());
}

int ActivityLogWindow::ShownRows() const
{
    return m_filtered->rowCount();
}

void ActivityLogWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Catches up at once on what was logged while the window was hidden, without waiting for the
    // first tick 250 ms later.
    Refresh();
    m_timer.start();
}

void ActivityLogWindow::hideEvent(QHideEvent* event)
{
    // No polling while hidden. The model keeps its last sequence number, so the next show
    // continues from there.
    m_timer.stop();
    QDialog::hideEvent(event);
}

} // namespace tzm
