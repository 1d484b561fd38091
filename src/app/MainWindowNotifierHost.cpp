#include "app/MainWindowNotifierHost.h"

#include <QEvent>
#include <QMenu>
#include <QPushButton>

#include <utility>

#include "app/Unit1.h"
#include "snipes/ColumnLayout.h"
#include "snipes/SnipeGridModel.h"
#include "text/Latin1.h"

namespace tzm
{

MainWindowNotifierHost::MainWindowNotifierHost(TForm1& window) : m_window(window)
{
    // An action under way is told today by the input controls' state: Edit is disabled while
    // one runs. Its change is an event of the button, so nothing polls. (The one place to put
    // a signal of the window's own once it has one.)
    m_underWay = !m_window.Button8->isEnabled();
    m_window.Button8->installEventFilter(this);
}

bool MainWindowNotifierHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.Button8 && event->type() == QEvent::EnabledChange) {
        const bool underWay = !m_window.Button8->isEnabled();
        if (underWay != m_underWay) {
            m_underWay = underWay;
            emit actionUnderWayChanged(underWay);
        }
    }
    return QObject::eventFilter(watched, event);
}

QWidget* MainWindowNotifierHost::NotifierWindow()
{
    return &m_window;
}

std::vector<SnipeRow> MainWindowNotifierHost::ListedRows() const
{
    const SnipeGridModel& grid = m_window.Grid();
    std::vector<SnipeRow> rows;
    rows.reserve(static_cast<std::size_t>(grid.rowCount()));
    for (int r = 1; r < grid.GridRowCount(); ++r) {
        const GridRow* cells = grid.Row(r);
        if (cells == nullptr || cells->cells[GridColumn::ItemId].isEmpty())
            continue;
        SnipeRow row;
        row.itemId = ToLatin1(cells->cells[GridColumn::ItemId]);
        row.title = ToLatin1(cells->cells[GridColumn::Title]);
        row.highBid = ToLatin1(cells->cells[GridColumn::HighBid]);
        row.maxBid = ToLatin1(cells->cells[GridColumn::MaxBid]);
        row.timeToEnd = ToLatin1(cells->cells[GridColumn::TimeToEnd]);
        row.statusMain = ToLatin1(cells->cells[GridColumn::StatusMain]);
        row.statusMirror = ToLatin1(cells->cells[GridColumn::StatusMirror]);
        row.endTime = cells->endTime;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::int64_t MainWindowNotifierHost::NotifierServiceNow() const
{
    return m_window.ServiceNowSeconds();
}

QString MainWindowNotifierHost::LoggedInAccount() const
{
    return FromLatin1(m_window.State().credentials().encodedUserName);
}

bool MainWindowNotifierHost::ActionUnderWay() const
{
    return m_underWay;
}

void MainWindowNotifierHost::OnActionUnderWayChanged(QObject* context,
                                                     std::function<void(bool)> changed)
{
    // Queued: the controls are enabled one after another, and the receiver may open a dialog.
    connect(this, &MainWindowNotifierHost::actionUnderWayChanged, context, std::move(changed),
            Qt::QueuedConnection);
}

void MainWindowNotifierHost::OnLooksDue(QObject* context,
                                        std::function<void(const QString&)> listing,
                                        std::function<void()> pricePass)
{
    // Both come from other threads or from inside a grid hand-off: look once that is done.
    connect(&m_window, &TForm1::listingApplied, context, std::move(listing), Qt::QueuedConnection);
    connect(&m_window, &TForm1::pricePassEnded, context, std::move(pricePass),
            Qt::QueuedConnection);
}

bool MainWindowNotifierHost::OpenEdit(const QString& itemId)
{
    const SnipeGridModel& grid = m_window.Grid();
    for (int r = 1; r < grid.GridRowCount(); ++r) {
        if (grid.Cell(r, GridColumn::ItemId) == itemId) {
            m_window.SelectGridRow(r);
            m_window.Button8Click();
            return true;
        }
    }
    return false;
}

void MainWindowNotifierHost::ShowNotifierStatus(const QString& text)
{
    m_window.SetStatusText(0, text);
}

void MainWindowNotifierHost::AddSettingsEntry(QAction* action)
{
    m_window.Settings1->addAction(action);
}

std::vector<QAction*> MainWindowNotifierHost::TrayEntries()
{
    std::vector<QAction*> entries;
    for (const char* name : {"Refresh1", "Quit1"}) {
        if (auto* action = m_window.findChild<QAction*>(QString::fromLatin1(name)))
            entries.push_back(action);
    }
    return entries;
}

} // namespace tzm
