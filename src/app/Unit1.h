#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Endpoints.h"
#include "platform/ThreadComponent.h"
#include "prices/PriceHost.h"
#include "service/ActionFailure.h"
#include "service/ActionRunner.h"
#include "service/AppState.h"
#include "service/CredentialsStartup.h"
#include "service/CredentialsWorker.h"
#include "service/ServiceSession.h"
#include "snipes/ListingOrder.h"
#include "snipes/SnipeGridDelegate.h"
#include "snipes/SnipeGridModel.h"
#include "snipes/SnipeGridView.h"
#include "snipes/SnipeWindow.h"
#include "snipes/Unit4.h"

class QAction;
class QMenu;

namespace tzm
{

// Told when the comment field goes with an account that does not use comments, followed by
// the text it held.
inline constexpr const char* kCommentClearedText =
    "This account does not use comments: the comment field was cleared. It held: ";

class MainWindowDesktop;
class ActionReport;
class ActivityLogWindow;
class PricePass;
class StatusPanel;

// The main window: the input row, the snipe grid, the status bar, the menu and the six workers
// that carry the actions out; the action runner sequences them. It knows no other window: what
// it asks of them are signals, which main() connects (ConnectForms).
class TForm1 : public QMainWindow, public SnipeWindow, public PriceHost, private ActionHost
{
    Q_OBJECT
public:
    explicit TForm1(AppState& state, Endpoints endpoints, QWidget* parent = nullptr);
    ~TForm1() override;

    AppState& State() override { return m_state; }
    ServiceSession& Service() override { return *m_service; }
    QObject* GuiContext() override { return this; }
    SnipeGridModel& Grid() override { return *m_grid; }
    const Endpoints& endpoints() const { return m_endpoints; }

    // Service-clock seconds (local clock minus ClockSkew); the local clock can be replaced in
    // tests.
    std::int64_t ServiceNowSeconds() const override;
    void SetLocalClock(std::function<std::int64_t()> clock) { m_localClock = std::move(clock); }

    // Status panels: 0 price refresh, 1 service operations. Post* may be called from any thread;
    // texts posted from one thread appear in order.
    void SetStatusText(int panel, const QString& text);
    QString StatusText(int panel) const;
    void PostStatusText(int panel, const std::string& latin1Text) override;
    StatusSink ServiceStatusSink() override; // posts to panel 1

    // The top row of the grid's selection (grid-row numbering, 0 when nothing is selected).
    int SelectedGridRow() const;
    void SelectGridRow(int gridRow);
    // The selected row when it holds a listed snipe (an item id), with the login that listed it.
    std::optional<ChosenSnipe> SelectedSnipe() const;
    // The login whose listing the grid shows (GUI thread).
    std::uint64_t ShownLogin() const { return m_listingOrder.ShownLogin(); }
    void SetChosenSnipe(const ChosenSnipe& chosen);
    ChosenSnipe TakeChosenSnipe() override;

    // The input row (any thread; they wait for the GUI thread).
    std::optional<AddInput> TakeInputRow() override;
    void SelectAfterNextListing(const std::string& itemId) override;
    std::optional<GridRow> ListedRow(const std::string& itemId) override;
    void ResetInputRow() override;

    // A delete or purge whose request failed notes what failed; the worker shows it again after
    // the listing that follows, which would otherwise overwrite it in the status bar.
    void NoteActionFailure(const std::string& text) override;
    std::string TakeActionFailure() { return m_runner->TakeFailure(); }

    // What the user's settings change here (GUI thread), and the subscription offer. Comments
    // off hides the comment field, its label and column again.
    std::string ShowUserSettings(const UserSettings& settings) override;
    std::string LoginRefused(std::uint64_t login) override;
    void OfferMirrorSubscription() override;

    // Loads tovak.ini: the credentials pair, and the credentials dialog filled through
    // credentialsLoaded. True when the file gave both values. Blocking; the first show does the
    // same with the keyring's wait off the GUI thread.
    bool LoadCredentialsAtStartup();
    // The credentials dialog's OK after it put the new pair to use: the settings, then a
    // refresh; a password that could not be protected is said in the status bar between them.
    // Returns at once: the login runs on the settings/import worker (StartLogin).
    void CredentialsEntered(const QString& rememberNote);
    // A login's settings retrieval or an import is waiting or under way. Any thread.
    bool SettingsOrImportPending() { return m_runner->SettingsOrImportPending(); }
    // The edit dialog's "Update": the edited values go into the input row and the worker
    // deletes the snipe the dialog showed, then adds them.
    void StartEdit(const SnipeEdit& edit);

    // Puts a fetched listing into the grid unless a newer one is shown or it was fetched for
    // another login (GUI thread); the selection stays on the same item id, or goes when the
    // item is gone. False when the listing was dropped.
    bool ShowListing(const ListingResult& listing, bool commentsEnabled, std::uint64_t lease,
                     std::uint64_t login) override;
    // A new login as the credentials dialog makes it, without the dialog: the credentials, and
    // what the previous account left forgotten (GUI thread).
    void LogIn(Credentials credentials);

    // Grid layout (MResize and the column rule).
    void MResize();
    void ApplyColumnLayout();
    void SetGridTop(int top);

    // Pending-action setters.
    void Button1Click();
    // Within a user's action (an upload) the refresh belongs to that action: its messages count
    // against the action's one box.
    void Button4Click(const Action& within = {});
    void Button6Click();
    void Button8Click();
    void PurgeCompletedAuctions1Click();
    void ComboBox1Change();

    // The operations behind the hidden buttons; workers and handlers call them directly. Each
    // runs outside any action of the user (its messages are boxes); the listing also within one.
    void Button2Click();                                    // price pass
    std::string Button3Click() { return Button3Click({}); } // listing
    std::string Button3Click(const Action& action) override;
    void Button5Click();  // delete chosen snipe
    void Button7Click();  // user settings
    void Button9Click();  // add
    void Button10Click(); // purge
    void DisableControlsButtonClick() override;
    void EnableControlsButtonClick() override;
    // An edit: delete, add, listing (with the departure that a failed add restores the snipe).
    void RunEdit();
    // Emits listingApplied for the listing just applied to the grid (GUI thread).
    void ListingApplied(const std::string& encodedUserName) override;

    // Menu handlers.
    void UsernameandPassword1Click();
    void Preferences1Click();
    void UploadTool1Click();
    void ImporteBayWatchlist1Click();
    void ImportTovakWatchlist1Click();
    void About1Click();
    void ActivityLog1Click();
    ActivityLogWindow* ActivityLogView() const { return m_activityLog; } // null until first shown

    // Window events.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();

    // The grid's events.
    void StringGrid1Click();
    void StringGrid1MouseEnter();
    void StringGrid1DblClick();
    // The comment the grid's tooltip shows while hints are on.
    QString GridHintText() const { return m_hintText; }

    // Worker loops.
    void IdThreadComponent1Run(ThreadComponent& worker);
    void IdThreadComponent2Run(ThreadComponent& worker);
    void IdThreadComponent3Run(ThreadComponent& worker);
    void IdThreadComponent4Run(ThreadComponent& worker);
    void IdThreadComponent5Run(ThreadComponent& worker);
    void IdThreadComponent6Run(ThreadComponent& worker);

    // The window's price pass (Button2Click runs it; tests reach it here).
    PricePass& Prices() { return *m_pricePass; }
    // What the price pass and the interval dialog need of the window (Unit1Prices.cpp).
    QWidget* PriceWindow() override;
    int PriceGridRowCount() const override;
    PriceRow PriceGridRow(int gridRow) const override;
    bool WriteHighBid(int gridRow, std::string_view itemId, std::string_view text,
                      bool isPrice) override;
    void RepaintHighBids() override;
    std::int64_t PriceServiceNow() const override;
    void PostPriceStatus(const std::string& latin1Text, PriceTextUse use) override;
    bool VariableRefreshOn() const override;
    std::int32_t LastPriceRefreshAt() const override;
    void SetLastPriceRefreshAt(std::int32_t serviceSeconds) override;
    void ApplyRefreshChoice(const RefreshChoice& choice) override;

    // The sequencing of the actions; tests hand it other operations (ReplaceOperations).
    ActionRunner& Runner() { return *m_runner; }
    // The window's own operations, which a test's replacement may fall back to.
    ActionOperations& WindowOperations() { return *m_operations; }
    // True while a user's action runs (the controls are disabled for it). Any thread.
    bool ActionUnderWay() const { return m_actionUnderWay.load(); }

    // Visible controls.
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QComboBox* ComboBox1;
    QLabel* Label3;
    QComboBox* ComboBox2;
    QLabel* Label4;
    QComboBox* ComboBox3;
    QPushButton* Button1;
    QPushButton* Button8;
    QPushButton* Button6;
    QPushButton* Button4;
    QLabel* Label5;
    QLineEdit* Edit3;
    SnipeGridView* StringGrid1;
    QStatusBar* StatusBar1;
    // Hidden buttons that carry the operations.
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button5;
    QPushButton* Button7;
    QPushButton* Button9;
    QPushButton* Button10;
    QPushButton* DisableControlsButton;
    QPushButton* EnableControlsButton;
    // Menu.
    QMenu* Settings1;
    QAction* UsernameandPassword1;
    QAction* Preferences1;
    QMenu* ools1;
    QAction* PurgeCompletedAuctions1;
    QAction* UploadTool1;
    QAction* ImporteBayWatchlist1;
    QAction* ImportTovakWatchlist1;
    QAction* ActivityLog1;
    QAction* About1;

    ThreadComponent IdThreadComponent1{"price timer"};
    ThreadComponent IdThreadComponent2{"add"};
    ThreadComponent IdThreadComponent3{"refresh"};
    ThreadComponent IdThreadComponent4{"delete/purge/edit"};
    ThreadComponent IdThreadComponent5{"countdown"};
    // The settings retrievals and the imports, in the order asked: they wait for the service
    // lock and the network, so never on the GUI thread.
    ThreadComponent IdThreadComponent6{"settings/import"};

signals:
    // What the window asks of the other windows; main() connects them.
    void credentialsDialogRequested();
    void credentialsLoaded(const QString& userName, const QString& password);
    void preferencesRequested();
    void uploadToolRequested();
    void aboutRequested();
    void editDialogRequested(const tzm::ChosenSnipe& snipe);
    // The user's settings changed the offset lists (GUI thread).
    void offsetChoicesChanged(bool mirrorEnabled);
    // The subscription offer is due; the receiver shows it modally.
    void mirrorOfferDue();
    // One countdown tick while the edit dialog is open (GUI thread).
    void countdownTicked(std::int64_t serviceNow);
    // The grid took a listing fetched for this (form-encoded) user name; GUI thread.
    void listingApplied(const QString& account);
    // A price pass has ended; emitted on the worker that ran it.
    void pricePassEnded();
    // A user's action began or ended (GUI thread).
    void actionUnderWayChanged(bool underWay);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The panel's text, into the log as well or not.
    void ShowStatusText(int panel, const QString& text, bool shown, bool logged);
    void CreateControls();
    void CreateMenu();
    void StopWorkers();
    // A login: the runner's settings retrieval, then the note and the refresh.
    void StartLogin(const QString& note);
    // Puts a remembered login to use as LoadCredentialsAtStartup says.
    bool UseStartupLogin(const std::optional<StartupLogin>& login);
    void StartImport(bool tovakList);
    // ActionHost.
    void DisableControls() override { DisableControlsButtonClick(); }
    void EnableControls() override { EnableControlsButtonClick(); }
    void PostServiceStatus(const std::string& latin1Text) override;
    std::shared_ptr<ActionReport> NewAction(UserAction action) override;
    void CarryOnAction(ActionReport& action) override;
    void AbortTransferOf(std::thread::id thread) override;
    void PricePassEnded() override { emit pricePassEnded(); }
    void SetActionUnderWay(bool underWay);
    // A login: the grid, its hint and what is counted as shown start afresh.
    void ForgetPreviousAccount();
    // The settings' start values in the state (no comments, no mirror, offsets "6", the start
    // auction host), shown as for an account with neither (GUI thread). Returns HideComments'
    // note.
    std::string ShowStartSettings();
    // The comment field, its label and column go; a text typed in the field is cleared and
    // returned in kCommentClearedText's words (else nothing). GUI thread.
    std::string HideComments();

    AppState& m_state;
    Endpoints m_endpoints;
    std::unique_ptr<ServiceSession> m_service;
    std::unique_ptr<PricePass> m_pricePass;
    SnipeGridModel* m_grid = nullptr;
    SnipeGridDelegate* m_gridDelegate = nullptr;
    StatusPanel* m_statusPanels[2] = {nullptr, nullptr};
    ActivityLogWindow* m_activityLog = nullptr;
    QWidget* m_client = nullptr;
    MainWindowDesktop* m_desktop = nullptr; // layout for any size, column widths, keyboard
    int m_designedGridTop = 64;             // 88 once comments are enabled
    std::function<std::int64_t()> m_localClock;
    bool m_hintsOn = true;
    QString m_hintText;
    QString m_selectAfterListing; // GUI thread; the item the next listing selects, or empty
    bool m_shown = false;
    bool m_workersStopped = false;
    std::atomic<bool> m_tickPending{false};
    std::mutex m_chosenMutex;
    ChosenSnipe m_chosen;
    std::unique_ptr<ActionOperations> m_operations;
    std::unique_ptr<ActionRunner> m_runner;
    std::atomic<bool> m_actionUnderWay{false};
    ListingOrder m_listingOrder;                            // GUI thread
    unsigned m_loginsStarted = 0;                           // GUI thread
    std::unique_ptr<CredentialsWorker> m_credentialsWorker; // the first show's keyring wait
};

} // namespace tzm
