/*
 * Adapts the main window to the NotifierHost interface. Queries read the window's grid and state
 * when called, while changes are passed on through queued connections, so a receiver runs after
 * the code that raised them has returned.
 */
#pragma once

#include <QObject>

#include "app/NotifierHost.h"

namespace tzm
{

class TForm1;

// The main window as the notifier sees it. GUI thread only; the window outlives it.
class MainWindowNotifierHost final : public QObject, public NotifierHost
{
    Q_OBJECT
public:
    explicit MainWindowNotifierHost(TForm1& window);

    QWidget* NotifierWindow() override;
    std::vector<SnipeRow> ListedRows() const override;
    std::int64_t NotifierServiceNow() const override;
    QString LoggedInAccount() const override;
    bool ActionUnderWay() const override;
    void OnActionUnderWayChanged(QObject* context, std::function<void(bool)> changed) override;
    void OnLooksDue(QObject* context, std::function<void(const QString&)> listing,
                    std::function<void()> pricePass) override;
    // Returns false and leaves the selection alone when no listed row has this item number.
    bool OpenEdit(const QString& itemId) override;
    void ShowNotifierStatus(const QString& text) override;
    void AddSettingsEntry(QAction* action) override;
    std::vector<QAction*> TrayEntries() override;

signals:
    void actionUnderWayChanged(bool underWay);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1& m_window;
    // The state last announced; an event that does not change it emits no signal.
    bool m_underWay = false;
};

} // namespace tzm
