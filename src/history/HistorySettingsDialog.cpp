/*
 * Reads and writes the user's keeping choices in QSettings and offers them in a dialog that does
 * not block. Confirming saves the choices and then prunes the history file if an age limit
 * applies; the clear button empties the file after a question. Both hand a function to RunOnFile,
 * which runs it on a worker thread with a HistoryStore of its own and posts the resulting text
 * back to the GUI thread. The busy flag is touched on the GUI thread alone, so it needs no lock.
 */
#include "history/HistorySettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <ctime>

#include "history/HistoryCore.h"
#include "history/HistoryStore.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"

namespace tzm::history
{
namespace
{

// The order here is the order in the combo box; 0 means no age limit and is shown as "Always".
constexpr int kMonthChoices[] = {6, 12, 24, 0};

} // namespace

HistoryKeeping LoadHistoryKeeping()
{
    const QSettings settings(QStringLiteral("tovak-manager"), QStringLiteral("tovak-manager"));
    HistoryKeeping keeping;
    keeping.keep = settings.value(QStringLiteral("history/keep"), true).toBool();
    const int months = settings.value(QStringLiteral("history/months"), 24).toInt();
    // A hand-edited value outside the choices falls back to the default.
    for (const int choice : kMonthChoices) {
        // A stored 7 matches no choice, so months stays at the 24 that HistoryKeeping starts with;
        // a stored 12 is taken.
        if (months == choice)
            keeping.months = months;
    }
    return keeping;
}

void SaveHistoryKeeping(const HistoryKeeping& keeping)
{
    QSettings settings(QStringLiteral("tovak-manager"), QStringLiteral("tovak-manager"));
    settings.setValue(QStringLiteral("history/keep"), keeping.keep);
    settings.setValue(QStringLiteral("history/months"), keeping.months);
    settings.sync();
}

HistorySettingsDialog::HistorySettingsDialog(QWidget* parent, QString path)
    : QDialog(parent), m_path(std::move(path))
{
    setWindowTitle(QStringLiteral("History"));
    KeepBox = new QCheckBox(QStringLiteral("Keep a history of my snipes"), this);
    MonthsBox = new QComboBox(this);
    for (const int months : kMonthChoices)
        MonthsBox->addItem(months == 0 ? QStringLiteral("Always")
                                       : QStringLiteral("%1 months").arg(months),
                           months);
    ClearButton = new QPushButton(QStringLiteral("Clear history"), this);
    StatusLabel = new QLabel(this);
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* form = new QFormLayout;
    form->addRow(KeepBox);
    form->addRow(QStringLiteral("Keep for:"), MonthsBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(ClearButton, 0, Qt::AlignLeft);
    layout->addWidget(StatusLabel);
    layout->addWidget(buttons);

    connect(KeepBox, &QCheckBox::toggled, MonthsBox, &QWidget::setEnabled);
    connect(buttons, &QDialogButtonBox::accepted, this, &HistorySettingsDialog::SaveChoices);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ClearButton, &QPushButton::clicked, this, &HistorySettingsDialog::ClearClicked);
    ShowSaved();
}

HistorySettingsDialog::~HistorySettingsDialog()
{
    // The worker posts its result through this dialog, so it must have ended before the members
    // go. Destroying the dialog during file work waits here until that work is done.
    if (m_worker.joinable())
        m_worker.join();
}

void HistorySettingsDialog::ShowNonModal()
{
    ShowSaved();
    show();
    raise();
    activateWindow();
}

void HistorySettingsDialog::ShowSaved()
{
    const HistoryKeeping keeping = LoadHistoryKeeping();
    KeepBox->setChecked(keeping.keep);
    // toggled is emitted only when the check mark changes, so a box that starts unchecked and
    // stays so would leave the months enabled without this line.
    MonthsBox->setEnabled(keeping.keep);
    MonthsBox->setCurrentIndex(MonthsBox->findData(keeping.months));
    StatusLabel->clear();
}

void HistorySettingsDialog::SaveChoices()
{
    HistoryKeeping keeping;
    keeping.keep = KeepBox->isChecked();
    keeping.months = MonthsBox->currentData().toInt();
    SaveHistoryKeeping(keeping);
    accept();
    const std::optional<std::int64_t> cutoff =
        KeepCutoff(static_cast<std::int64_t>(std::time(nullptr)), keeping.months);
    // Without a cutoff the file is left as it is.
    if (!cutoff)
        return;
    // What is now older than the chosen age goes at once, not only at the next start.
    RunOnFile([cutoff](const std::string& path) {
        HistoryStore store(path);
        const std::optional<std::int64_t> forgotten = store.Prune(*cutoff);
        if (!forgotten)
            return QString::fromStdString(store.TakeNotice());
        return QStringLiteral("%1 finished snipes older than the chosen age were forgotten.")
            .arg(*forgotten);
    });
}

void HistorySettingsDialog::ClearClicked()
{
    if (!AskQuestion({"Clear history",
                      "Forget the whole history of every account on this computer? This cannot "
                      "be undone.",
                      "Clear history"}))
        return;
    RunOnFile([](const std::string& path) {
        HistoryStore store(path);
        if (store.Clear())
            return QStringLiteral("The history was cleared.");
        // A busy file leaves no notice in the store, so an empty one is taken to mean that another
        // program holds it.
        const std::string notice = store.TakeNotice();
        return notice.empty() ? QStringLiteral("The history file is in use; try again.")
                              : QString::fromStdString(notice);
    });
}

void HistorySettingsDialog::RunOnFile(std::function<QString(const std::string& path)> work)
{
    // A request made during a run is dropped, not queued. The disabled clear button closes one way
    // in; this flag also covers OK.
    if (m_busy)
        return;
    // A finished thread stays joinable until it is joined, and assigning over a joinable
    // std::thread terminates the program. The earlier run has already posted its result, so the
    // wait is short.
    if (m_worker.joinable())
        m_worker.join();
    m_busy = true;
    ClearButton->setEnabled(false);
    StatusLabel->setText(QStringLiteral("Working on the history file..."));
    const std::string path = m_path.isEmpty() ? DefaultHistoryPath() : m_path.toStdString();
    // The thread gets its own path and work and touches no widget; the inner function does that on
    // the GUI thread.
    m_worker = std::thread([this, path, work = std::move(work)] {
        const QString text = work(path);
        PostToGui(this, [this, text] {
            m_busy = false;
            ClearButton->setEnabled(true);
            StatusLabel->setText(text);
            emit fileWorkFinished();
        });
    });
}

} // namespace tzm::history
