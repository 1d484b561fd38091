#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tzm::history
{

// What the user chose to keep. Kept with QSettings (organisation and application
// "tovak-manager": $XDG_CONFIG_HOME/tovak-manager/tovak-manager.conf).
struct HistoryKeeping {
    bool keep = true; // only what the service already showed this user
    int months = 24;  // 6, 12 or 24; 0: always
};

HistoryKeeping LoadHistoryKeeping();
void SaveHistoryKeeping(const HistoryKeeping& keeping);

// Settings > History. Lives on the GUI thread as long as its parent. The file work (pruning to
// the chosen age, clearing) runs on a thread of its own; the dialog only shows its result.
class HistorySettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // `path`: the history file (the default one when empty).
    explicit HistorySettingsDialog(QWidget* parent = nullptr, QString path = QString());
    ~HistorySettingsDialog() override;

    // Shows the saved choices and opens the dialog without blocking.
    void ShowNonModal();

    QCheckBox* KeepBox;
    QComboBox* MonthsBox;
    QPushButton* ClearButton;
    QLabel* StatusLabel;

signals:
    // The file work of the last Clear or OK finished (its text is in StatusLabel).
    void fileWorkFinished();

private:
    void ShowSaved();
    void SaveChoices();
    void ClearClicked();
    // Runs `work` on the history file off the GUI thread and shows the text it gives.
    void RunOnFile(std::function<QString(const std::string& path)> work);

    QString m_path;
    bool m_busy = false;
    std::thread m_worker; // joined before the next run and at the end
};

} // namespace tzm::history
