#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>

#include "snipes/SnipeGridModel.h"

namespace tzm
{

class AppState;
class TForm1;

// The edit dialog "Edit your snipe": shows the selected snipe, counts down to the end of its
// auction and to the edit cut-off two minutes before it, and hands the edit to the
// delete/purge/edit worker.
class TForm4 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm4(TForm1& mainWindow);
    ~TForm4() override;

    // Fills the dialog from the main window's selected row and shows it modally.
    void ShowModalFor(TForm1& mainWindow);
    // One countdown pass for the dialog (GUI thread).
    void Tick(TForm1& mainWindow, std::int64_t serviceNow);

    void FormShow();
    void ComboBox1Change();
    void Button1Click();
    // The row the dialog shows, as it was when the dialog was filled.
    const GridRow& ShownRow() const { return m_shownRow; }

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
    QPushButton* Button1; // "Update"

public slots:
    void done(int result) override;

private:
    TForm1& m_main;
    AppState& m_state; // outlives the windows
    GridRow m_shownRow;
    int m_shownGridRow = 0;
    std::uint64_t m_shownLogin = 0; // the login whose listing showed the row
};

} // namespace tzm
