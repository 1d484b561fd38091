#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>

#include "snipes/SnipeGridModel.h"
#include "snipes/SnipeWindow.h"

namespace tzm
{

class AppState;

// What "Update" hands over: the edited values for the main window's input row (list positions
// of the dialog's lists, which the settings fill as the main window's) and the snipe shown.
struct SnipeEdit {
    QString itemId;
    QString maxBid;
    int groupIndex = 0;
    int mainOffsetIndex = -1;
    int mirrorOffsetIndex = -1;
    QString comment;
    ChosenSnipe chosen;
};

// The edit dialog "Edit your snipe": shows the selected snipe, counts down to the end of its
// auction and to the edit cut-off two minutes before it, and hands the edit to the main window
// (updateClicked), whose delete/purge/edit worker carries it out.
class TForm4 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm4(AppState& state, QWidget* parent = nullptr);
    ~TForm4() override;

    // Fills the dialog with the snipe and shows it modally over its parent.
    void ShowModalFor(const ChosenSnipe& snipe);
    // One countdown pass for the dialog (GUI thread).
    void Tick(std::int64_t serviceNow);
    // The user's settings as they change the offset lists (GUI thread).
    void SetOffsetChoices(bool mirrorEnabled);

    // Fills the dialog from the snipe selected in the main window.
    void FormShow(const ChosenSnipe& snipe);
    void ComboBox1Change();
    void Button1Click();

    static constexpr int kClientWidth = 408;
    static constexpr int kHeightWithComment = 192;
    static constexpr int kHeightWithoutComment = 180;
    // Editing closes this many seconds before the end.
    static constexpr std::int64_t kEditCutOff = 120;
    // The dialog counts down to the cut-off from this many seconds before the end.
    static constexpr std::int64_t kCountdownFrom = 300;

    QLabel* Label1;
    QLineEdit* Edit1; // item id, always disabled
    QLabel* Label2;
    QLineEdit* Edit2; // maximum bid
    QLabel* Label3;
    QComboBox* ComboBox1; // group
    QLabel* Label4;
    QComboBox* ComboBox2; // main offset (filled by the settings retrieval)
    QLabel* Label5;
    QComboBox* ComboBox3; // mirror offset (filled by the settings retrieval)
    QLabel* Label7;       // "Comment:"
    QLineEdit* Edit3;     // comment
    QLabel* Label6;       // "Time To End:"
    QLabel* TimeToEndLabel;
    QLabel* TimeToEdit;
    QPushButton* Button1;      // "Update"
    QPushButton* CancelButton; // closes it as Escape does: nothing is handed over

signals:
    void updateClicked(const tzm::SnipeEdit& edit);

public slots:
    void done(int result) override;

private:
    AppState& m_state; // outlives the windows
    GridRow m_shownRow;
    int m_shownGridRow = 0;
    std::uint64_t m_shownLogin = 0; // the login whose listing showed the row
};

} // namespace tzm
