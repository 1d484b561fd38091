/*
 * Builds the main window and ties its widgets to the shared state and to six worker threads. A
 * click on a visible button is checked on the GUI thread and then, for add, refresh and delete,
 * left as a request with the runner, whose loops the workers run. Status texts from other threads
 * are posted back to the GUI thread, and a listing replaces the rows only when the listing order
 * admits it. Grid rows count from 1 here, row 0 being the header, while the view counts from 0.
 * Closing shuts the runner first, then wakes and joins the workers, before any widget goes.
 */
#include "app/Unit1.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolTip>

#include <chrono>
#include <cstdio>
#include <utility>

#include "app/MainWindowDesktop.h"
#include "app/MainWindowOperations.h"
#include "desktop/ActivityLogWindow.h"
#include "desktop/StatusPanel.h"
#include "desktop/WindowFit.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/WidgetPlacement.h"
#include "prices/ItemPageFetch.h"
#include "prices/PricePages.h"
#include "prices/PricePass.h"
#include "service/ActionReport.h"
#include "service/CredentialsStore.h"
#include "service/SettingsFetch.h"
#include "service/SettingsOperation.h"
#include "snipes/ColumnLayout.h"
#include "snipes/CommentField.h"
#include "snipes/Confirmations.h"
#include "snipes/OffsetLists.h"
#include "snipes/SnipeOperations.h"
#include "snipes/TimeLeft.h"
#include "text/ActivityLog.h"
#include "text/Latin1.h"
#include "text/ShownText.h"

namespace tzm
{
namespace
{

using namespace std::chrono_literals;

// The designed size in pixels. MResize measures the current width against it to size the status
// panels, which are 300 wide at a window width of 934.
constexpr int kClientWidth = 934;
constexpr int kClientHeight = 487;
constexpr int kStatusBarHeight = 19;
constexpr int kStatusPanelWidth = 300;

} // namespace

// The order matters: the runner takes the operations, which take the price pass, so each is made
// before its user. The controls come before the menu, whose Refresh entry is connected to Button4,
// and FormCreate comes last because it starts the workers.
TForm1::TForm1(AppState& state, Endpoints endpoints, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_endpoints(std::move(endpoints))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tovak Zeradad Manager"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    m_service = std::make_unique<ServiceSession>(m_endpoints);
    m_pricePass = std::make_unique<PricePass>(*this, AuctionHostsOf(m_endpoints));
    m_operations = MakeWindowOperations(*this, *m_pricePass);
    m_runner =
        std::make_unique<ActionRunner>(m_state, static_cast<ActionHost&>(*this), *m_operations);
    // A callable rather than a direct call, giving this machine's uncorrected time;
    // ServiceNowSeconds applies the skew to it.
    m_localClock = [] { return QDateTime::currentSecsSinceEpoch(); };

    // Until the user's settings arrive, item pages open on the US item-page host.
    m_state.setAuctionHost(StartAuctionHost(m_endpoints));

    CreateControls();
    CreateMenu();
    FormCreate();
}

// A window destroyed without a close event still has its workers running, so they are stopped here
// first; after a close FormDestroy finds them stopped and returns at once.
TForm1::~TForm1()
{
    FormDestroy();
    // The widgets outlive this destructor (QWidget's deletes them): from here on none of their
    // events or signals may reach this window's members.
    StringGrid1->viewport()->removeEventFilter(this);
    StringGrid1->removeEventFilter(this);
    // The null pointer makes MResize return early, should a layout still be asked for during the
    // rest of the teardown.
    delete m_desktop;
    m_desktop = nullptr;
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

// Gives the controls their designed positions as x, y, width and height within the client area.
// Every widget that a connection or the tab order names is made before that step.
void TForm1::CreateControls()
{
    m_client = new QWidget(this);
    setCentralWidget(m_client);
    QWidget* c = m_client;

    Label1 = Place(new QLabel(QStringLiteral("Item Id:"), c), 11, 22, 39, 13);
    Edit1 = Place(new QLineEdit(c), 56, 19, 105, 21);
    Label2 = Place(new QLabel(QStringLiteral("Max Bid:"), c), 167, 22, 41, 13);
    Edit2 = Place(new QLineEdit(QStringLiteral("0.00"), c), 214, 19, 67, 21);
    ComboBox1 = Place(new QComboBox(c), 287, 19, 105, 21);
    ComboBox1->addItem(QStringLiteral("Not grouped"));
    // The index equals the group number: 0 is ungrouped and 3 is Group 3. ComboBox1Change relies
    // on 0 meaning ungrouped.
    for (int g = 1; g <= 10; ++g)
        ComboBox1->addItem(QStringLiteral("Group %1").arg(g));
    ComboBox1->setCurrentIndex(0);
    Label3 = Place(new QLabel(QStringLiteral("Offset (Main):"), c), 408, 8, 68, 13);
    ComboBox2 = Place(new QComboBox(c), 499, 5, 98, 21);
    ComboBox2->addItems(OffsetChoiceTexts());
    // With index -1 the selector stays blank, so the first offset in the list does not pass for a
    // choice before one is set.
    ComboBox2->setCurrentIndex(-1);
    // The selector carries a hint but does not show hints.
    ComboBox2->setProperty("hint", QStringLiteral("Offset (Main)"));
    Label4 = Place(new QLabel(QStringLiteral("Offset (Mirror):"), c), 408, 35, 74, 13);
    ComboBox3 = Place(new QComboBox(c), 499, 32, 98, 21);
    ComboBox3->addItems(OffsetChoiceTexts());
    ComboBox3->setCurrentIndex(-1);
    Button1 = Place(new QPushButton(QStringLiteral("Add"), c), 611, 17, 59, 25);
    Button8 = Place(new QPushButton(QStringLiteral("Edit"), c), 676, 17, 64, 25);
    Button6 = Place(new QPushButton(QStringLiteral("Delete"), c), 746, 17, 59, 25);
    Button4 = Place(new QPushButton(QStringLiteral("Refresh Tovak Status"), c), 811, 17, 115, 25);
    Label5 = Place(new QLabel(QStringLiteral("Comment:"), c), 11, 64, 49, 13);
    Label5->hide();
    Edit3 = Place(new QLineEdit(c), 63, 59, 534, 21);
    // Hidden at first because it overlaps the grid: the field covers y 59 to 80 and the grid
    // begins at 64. Showing it calls for a lower grid, through SetGridTop.
    Edit3->hide();
    FollowCommentChanges(Edit3);

    for (QLineEdit* edit : {Edit1, Edit2, Edit3})
        edit->setMaxLength(32767);

    m_grid = new SnipeGridModel(this);
    StringGrid1 = Place(new SnipeGridView(c), 8, 64, 918, 398);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeader(new SnipeGridHeader(StringGrid1));
    StringGrid1->setModel(m_grid);
    m_gridDelegate = new SnipeGridDelegate(StringGrid1);
    StringGrid1->setItemDelegate(m_gridDelegate);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click is already taken, since it opens the item's page, so no trigger may start a
    // cell editor.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setShowGrid(true);
    StringGrid1->setWordWrap(false);
    StringGrid1->setTextElideMode(Qt::ElideNone);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(24);
    StringGrid1->verticalHeader()->setMinimumSectionSize(10);
    // Qt would otherwise hold columns to a minimum width taken from the style; 0 leaves the column
    // layout free to make them as narrow as it needs.
    StringGrid1->horizontalHeader()->setMinimumSectionSize(0);
    StringGrid1->setMouseTracking(true);
    // Both objects are watched because their events differ: eventFilter takes the tooltip request
    // from the viewport and the mouse's Enter from the view itself.
    StringGrid1->viewport()->installEventFilter(this);
    StringGrid1->installEventFilter(this);
    connect(StringGrid1, &QTableView::clicked, this, [this] { StringGrid1Click(); });
    connect(StringGrid1, &QTableView::doubleClicked, this, [this] { StringGrid1DblClick(); });

    // Tab order: the layout's, top down: the input row, the action buttons, the comment (which sits
    // above the grid), then the grid; Tab from the grid goes round to the first field.
    QWidget* order[] = {Edit1,   Edit2,   ComboBox1, ComboBox2, ComboBox3,  Button1,
                        Button8, Button6, Button4,   Edit3,     StringGrid1};
    // Each call links one widget to the next, so the pairs must be set in sequence. Eleven widgets
    // make ten pairs, which is why the loop stops one short of the end.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // These buttons are never put in the layout or shown here, yet their clicked signals are
    // connected below, so code can set off an operation through click(). Without focus they stay
    // out of the Tab order.
    auto hidden = [c](const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), c);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        return b;
    };
    Button2 = hidden("Refresh Prices");
    Button3 = hidden("Refresh Status");
    Button5 = hidden("Delete Selected");
    Button7 = hidden("GetSettings");
    Button9 = hidden("Add Item");
    Button10 = hidden("Purge Completed");
    DisableControlsButton = hidden("Disable Controls");
    EnableControlsButton = hidden("Enable Controls");

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so code that
    // sets the group has to call ComboBox1Change itself if ComboBox3 is to follow.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { ComboBox1Change(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
    connect(DisableControlsButton, &QPushButton::clicked, this,
            [this] { DisableControlsButtonClick(); });
    connect(EnableControlsButton, &QPushButton::clicked, this,
            [this] { EnableControlsButtonClick(); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(kStatusBarHeight);
    for (int p = 0; p < 2; ++p) {
        m_statusPanels[p] = new StatusPanel(StatusBar1);
        m_statusPanels[p]->setFixedWidth(kStatusPanelWidth);
        m_statusPanels[p]->setObjectName(QStringLiteral("StatusPanel%1").arg(p));
        StatusBar1->addWidget(m_statusPanels[p]);
    }
    setStatusBar(StatusBar1);

    // Made once the controls exist, as it lays them out and derives the minimum size from them.
    // Until this point MResize has returned early on the null pointer.
    m_desktop = new MainWindowDesktop(*this);
    setMinimumSize(m_desktop->MinimumClientSize(88));
}

// Needs Button4 from CreateControls. The resize at the end comes after the menus are filled,
// because the bar's height is added to that of the client area.
void TForm1::CreateMenu()
{
    // Mnemonics ("&") open the menus and entries from the keyboard; an entry that opens a window
    // ends with an ellipsis.
    const QString more(QChar(0x2026));
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    // The entries own the keys, so that each press acts once, from the menu or not.
    QAction* refresh = file->addAction(QStringLiteral("&Refresh Tovak Status"));
    refresh->setObjectName(QStringLiteral("Refresh1"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // The button's way: a disabled button (an action pending) does nothing.
    connect(refresh, &QAction::triggered, Button4, &QPushButton::click);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Quit"));
    quit->setObjectName(QStringLiteral("Quit1"));
    // Ctrl+Q itself: the platform's Quit binding is empty where its key scheme is Windows'.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // From the main window and from its non-modal dialogs alike.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    // Quitting goes through close(), so that closeEvent stops the workers just as it does for the
    // window's own close button.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    Settings1 = menuBar()->addMenu(QStringLiteral("&Settings"));
    UsernameandPassword1 = Settings1->addAction(QStringLiteral("&Username and Password") + more);
    Preferences1 = Settings1->addAction(QStringLiteral("&Preferences") + more);
    ools1 = menuBar()->addMenu(QStringLiteral("&Tools"));
    PurgeCompletedAuctions1 = ools1->addAction(QStringLiteral("&Purge Completed Auctions"));
    UploadTool1 = ools1->addAction(QStringLiteral("&Upload Tool") + more);
    ImporteBayWatchlist1 = ools1->addAction(QStringLiteral("Import &eBay Watchlist"));
    ImportTovakWatchlist1 = ools1->addAction(QStringLiteral("Import T&ovak Watchlist"));
    ActivityLog1 = ools1->addAction(QStringLiteral("Activity &log") + more);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    About1 = help->addAction(QStringLiteral("&About") + more);

    connect(UsernameandPassword1, &QAction::triggered, this,
            [this] { UsernameandPassword1Click(); });
    connect(Preferences1, &QAction::triggered, this, [this] { Preferences1Click(); });
    connect(PurgeCompletedAuctions1, &QAction::triggered, this,
            [this] { PurgeCompletedAuctions1Click(); });
    connect(UploadTool1, &QAction::triggered, this, [this] { UploadTool1Click(); });
    connect(ImporteBayWatchlist1, &QAction::triggered, this,
            [this] { ImporteBayWatchlist1Click(); });
    connect(ImportTovakWatchlist1, &QAction::triggered, this,
            [this] { ImportTovakWatchlist1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    connect(ActivityLog1, &QAction::triggered, this, [this] { ActivityLog1Click(); });

    // Client area 934 x 487 below the menu bar, centred on the desktop when first shown.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

// ---- clock and status ------------------------------------------------------------------------

std::int64_t TForm1::ServiceNowSeconds() const
{
    // The skew is read afresh on each call, so a new correction counts from the next reading on.
    return ServiceNow(m_localClock(), m_state.ClockSkew.load());
}

// For the GUI thread only, as it writes to the panel widget directly; other threads go through
// PostStatusText.
void TForm1::SetStatusText(int panel, const QString& text)
{
    ShowStatusText(panel, text, true, true);
}

// Showing and logging are separate choices, so a text can reach the panel without a log entry, or
// the log alone. Panel 0 is for prices and 1 for the service; with another number nothing is shown
// or logged.
void TForm1::ShowStatusText(int panel, const QString& text, bool shown, bool logged)
{
    if (panel < 0 || panel >= 2)
        return;
    if (shown)
        m_statusPanels[panel]->setText(text);
    if (logged)
        SessionLog().Add(ActivityKind::Status, panel == 0 ? "Status (prices)" : "Status (service)",
                         ToLatin1(text));
}

QString TForm1::StatusText(int panel) const
{
    return panel >= 0 && panel < 2 ? m_statusPanels[panel]->text() : QString();
}

// May be called from any thread. On the GUI thread the text is in place when the call returns;
// from a worker it is posted and appears when the GUI thread gets to it.
void TForm1::PostStatusText(int panel, const std::string& latin1Text)
{
    const QString text = FromLatin1(latin1Text);
    if (IsGuiThread()) {
        SetStatusText(panel, text);
        return;
    }
    // The text is captured by value because the caller's string may be gone before the posted call
    // runs.
    PostToGui(this, [this, panel, text] { SetStatusText(panel, text); });
}

// The sink may be called from a worker, since PostStatusText picks the route. It holds a bare
// pointer to this window, so it must not be called after the window is gone.
StatusSink TForm1::ServiceStatusSink()
{
    return [this](const std::string& text) { PostStatusText(1, text); };
}

// ---- selection -------------------------------------------------------------------------------

int TForm1::SelectedGridRow() const
{
    // The view counts from 0 and the grid from 1, so view row 4 is returned as 5, and 0 means that
    // no row is chosen. If several rows are reported, the topmost counts.
    const auto rows = StringGrid1->selectionModel()->selectedRows();
    int top = -1;
    for (const QModelIndex& i : rows)
        top = top < 0 ? i.row() : std::min(top, i.row());
    // Without a selected row, the row of the current cell stands in for it.
    if (top < 0 && StringGrid1->currentIndex().isValid())
        top = StringGrid1->currentIndex().row();
    return top < 0 ? 0 : top + 1;
}

// Takes a grid row counted from 1. With 20 rows in the model, 20 selects view row 19, while 0 and
// 21 leave the selection as it is.
void TForm1::SelectGridRow(int gridRow)
{
    if (gridRow < 1 || gridRow > m_grid->rowCount())
        return;
    StringGrid1->selectRow(gridRow - 1);
}

// Gives a copy of the row together with the login whose rows are shown, so a caller can hold on to
// it through a dialog or pass it to a worker while later listings rewrite the grid.
std::optional<ChosenSnipe> TForm1::SelectedSnipe() const
{
    const int gridRow = SelectedGridRow();
    const GridRow* row = m_grid->Row(gridRow);
    // The model can hold rows beyond the listed ones. The listed count includes the header: at 4,
    // rows 1 to 3 can be chosen. A row without an item id is no snipe either.
    if (row == nullptr || gridRow >= m_grid->ListedRowCount() ||
        row->cells[GridColumn::ItemId].isEmpty())
        return std::nullopt;
    return ChosenSnipe{gridRow, *row, m_listingOrder.ShownLogin()};
}

// Returns false when the listing order refuses this lease and login. Grid, selection and hint then
// stay untouched, and so does m_selectAfterListing, which waits for the next listing that is
// admitted. Otherwise the selection is carried over the rewrite by item id.
bool TForm1::ShowListing(const ListingResult& listing, bool commentsEnabled, std::uint64_t lease,
                         std::uint64_t login)
{
    if (!m_listingOrder.Admit(lease, login, m_state.loginNumber()))
        return false;
    // Rows are rewritten in place, so the selection would stay on a row number that now holds
    // another snipe: it follows the item id instead.
    const GridRow* selected = m_grid->Row(SelectedGridRow());
    // Copied out before ApplyListing, because the pointer refers to a row which that call
    // rewrites.
    const QString selectedId =
        selected != nullptr ? selected->cells[GridColumn::ItemId] : QString();
    m_grid->ApplyListing(listing, commentsEnabled);
    // A snipe just added is selected and shown instead (once).
    const QString chosen = std::exchange(m_selectAfterListing, QString());
    // Row 0 is the header, so 0 can serve as "not found". If the added snipe is in row 7 and the
    // earlier selection now in row 3, row 7 is selected; if the added one is not listed, row 3 is.
    const int added = chosen.isEmpty() ? 0 : m_grid->FindListedItem(chosen);
    const int found = added > 0 ? added : m_grid->FindListedItem(selectedId);
    if (found > 0)
        SelectGridRow(found);
    else
        StringGrid1->selectionModel()->clear();
    if (added > 0)
        StringGrid1->scrollTo(m_grid->index(added - 1, 0));
    // The hint is the comment of the clicked snipe; one that is gone leaves none.
    const GridRow* hinted = m_grid->Row(found);
    m_hintText = hinted != nullptr ? hinted->comment : QString();
    return true;
}

// The credentials go in first: ForgetPreviousAccount reads the state's login number and has to see
// the one that belongs to the new login.
void TForm1::LogIn(Credentials credentials)
{
    m_state.setCredentials(std::move(credentials));
    ForgetPreviousAccount();
}

// Drops what was tied to the old account, the rows and the hint, and gives the listing order the
// current login number, against which it then judges the listings that ShowListing offers it.
void TForm1::ForgetPreviousAccount()
{
    m_grid->Clear();
    m_hintText.clear();
    m_listingOrder.StartLogin(m_state.loginNumber());
}

// The GUI thread stores the snipe and a delete on a worker reads it; the mutex keeps either side
// from seeing a half-written copy.
void TForm1::SetChosenSnipe(const ChosenSnipe& chosen)
{
    std::lock_guard<std::mutex> lock(m_chosenMutex);
    m_chosen = chosen;
}

ChosenSnipe TForm1::TakeChosenSnipe()
{
    std::lock_guard<std::mutex> lock(m_chosenMutex);
    // The value stays stored, so a second call returns the same snipe until SetChosenSnipe
    // replaces it.
    return m_chosen;
}

void TForm1::NoteActionFailure(const std::string& text)
{
    m_runner->NoteFailure(text);
}

// ---- layout ----------------------------------------------------------------------------------

void TForm1::MResize()
{
    if (m_desktop == nullptr)
        return;
    // Comes before ApplyColumnLayout, which gives the comment column its header and so needs the
    // column to exist.
    if (m_state.CommentsEnabled.load())
        m_grid->SetColumnCount(kGridColumnsWithComments);
    // Below the designed width the input row takes more lines and the grid moves down.
    const int top = m_designedGridTop + m_desktop->LayOut();
    const QRect outer = frameGeometry();
    // Measured from the window's outer frame: a frame of 950 by 600 with the grid's top at 64
    // gives a grid of 930 by 461. The lower bound of 0 keeps a very small window from producing a
    // negative size.
    StringGrid1->setGeometry(5, top, std::max(0, outer.width() - 20),
                             std::max(0, outer.height() - top - 75));
    // The panels keep their widths at the default size, share what the window is wider and
    // shrink with a narrower one.
    const int panelWidth = std::min(StatusPanelWidth(width(), kClientWidth, kStatusPanelWidth, 2),
                                    std::max(0, (width() - 8) / 2));
    // Half of the width less 8 is the upper limit, so that both panels fit side by side: a window
    // 408 wide allows each at most 200.
    for (StatusPanel* panel : m_statusPanels)
        panel->setFixedWidth(panelWidth);
    ApplyColumnLayout();
}

void TForm1::ApplyColumnLayout()
{
    const bool comments = m_state.CommentsEnabled.load();
    for (int c = 0; c < kGridColumnsPlain; ++c)
        m_grid->SetHeader(c, FromLatin1(kGridHeaders[c]));
    if (comments)
        m_grid->SetHeader(GridColumn::Comment, FromLatin1(kGridHeaders[GridColumn::Comment]));
    m_desktop->ApplyColumns(comments);
}

// Takes the top that applies at the designed width. MResize adds the extra height of a wrapped
// input row: with a top of 90 and 25 from LayOut, the grid starts at 115.
void TForm1::SetGridTop(int top)
{
    m_designedGridTop = top;
    MResize();
}

// ---- pending actions -------------------------------------------------------------------------

void TForm1::Button1Click()
{
    m_runner->RequestAdd();
}

// The argument is the action this refresh belongs to. The button's own click names none, while
// code that refreshes as a step of something else can pass its action on.
void TForm1::Button4Click(const Action& within)
{
    m_runner->RequestRefresh(within);
}

void TForm1::Button6Click()
{
    // Before the question: without credentials there is nothing to confirm.
    if (m_runner->RefusedWithoutLogin())
        return;
    // The delete acts on the snipe selected now, not on whatever is selected when it runs.
    const std::optional<ChosenSnipe> chosen = SelectedSnipe();
    if (!chosen) {
        SetStatusText(1, FromLatin1(std::string(kNoSnipeToDeleteText)));
        return;
    }
    // The question names the copy taken above, so a listing that arrives while the box is open
    // cannot put another snipe under the user's answer.
    if (!AskQuestion(DeleteQuestion(ToLatin1(chosen->row.cells[GridColumn::ItemId]),
                                    ToLatin1(chosen->row.cells[GridColumn::Title]))))
        return;
    // Stored before the request is made: a worker may take the request up at once and would
    // otherwise read the previous choice.
    SetChosenSnipe(*chosen);
    m_runner->RequestDelete();
}

void TForm1::Button8Click()
{
    if (m_runner->RefusedWithoutLogin())
        return;
    const std::optional<ChosenSnipe> chosen = SelectedSnipe();
    if (!chosen) {
        SetStatusText(1, FromLatin1(std::string(kNoSnipeToEditText)));
        return;
    }
    // Opening the editor is left to the signal's receiver, which gets the copied row and its
    // login; no request goes to the runner here.
    emit editDialogRequested(*chosen);
}

void TForm1::PurgeCompletedAuctions1Click()
{
    if (m_runner->RefusedWithoutLogin())
        return;
    if (!AskQuestion(PurgeQuestion()))
        return;
    m_runner->RequestPurge();
}

// The mirror offset can be chosen only for an ungrouped snipe with mirrors enabled: Group 3 turns
// the selector off, and going back to "Not grouped" turns it on again if the setting allows it.
void TForm1::ComboBox1Change()
{
    ComboBox3->setEnabled(ComboBox1->currentIndex() == 0 && m_state.MirrorEnabled.load());
}

// A worker may call this too: it then runs itself again on the GUI thread, where widgets may be
// touched. Disabling Button4 also stops F5, because the menu's Refresh entry clicks that button.
void TForm1::DisableControlsButtonClick()
{
    if (!IsGuiThread()) {
        RunOnGui(this, [this] { DisableControlsButtonClick(); });
        return;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, ComboBox1, ComboBox2,
                                                      ComboBox3, Button1, Button4, Button6, Button8,
                                                      Label1, Label2, Label3, Label4, Label5})
        w->setEnabled(false);
    // Comes after the widgets, so that a receiver of the signal finds the controls already off.
    SetActionUnderWay(true);
}

void TForm1::EnableControlsButtonClick()
{
    if (!IsGuiThread()) {
        RunOnGui(this, [this] { EnableControlsButtonClick(); });
        return;
    }
    // Read once, so that the mirror selector and its label agree even if the setting changes
    // meanwhile. With mirrors off, both are left as they were, which after
    // DisableControlsButtonClick means disabled.
    const bool mirror = m_state.MirrorEnabled.load();
    for (QWidget* w : std::initializer_list<QWidget*>{Button1, Button4, Button6, Button8, Edit1,
                                                      Edit2, Edit3, ComboBox1, ComboBox2})
        w->setEnabled(true);
    if (mirror)
        ComboBox3->setEnabled(true);
    Label1->setEnabled(true);
    Label2->setEnabled(true);
    Label3->setEnabled(true);
    if (mirror)
        Label4->setEnabled(true);
    Label5->setEnabled(true);
    SetActionUnderWay(false);
}

void TForm1::SetActionUnderWay(bool underWay)
{
    // exchange returns the former value, so the signal marks real changes only: disabling the
    // controls twice in a row emits it once.
    if (m_actionUnderWay.exchange(underWay) != underWay)
        emit actionUnderWayChanged(underWay);
}

// ---- operations ------------------------------------------------------------------------------

void TForm1::Button2Click()
{
    m_runner->RunPricePass({});
}

// Runs the listing directly on the calling thread instead of leaving a request, and returns its
// result when it is done. The caller's action goes along, so the listing reports as part of it.
std::string TForm1::Button3Click(const Action& action)
{
    return m_runner->Operations()->Listing(action);
}

void TForm1::ListingApplied(const std::string& encodedUserName)
{
    // The price pass is told first, so it knows that its rows were replaced before any receiver of
    // the signal acts on the new ones.
    m_pricePass->RowsReplaced();
    emit listingApplied(FromLatin1(encodedUserName));
}

// Deletes the snipe last stored by SetChosenSnipe, without a question; the row selected at this
// moment plays no part.
void TForm1::Button5Click()
{
    m_runner->Operations()->Delete({});
}

void TForm1::Button7Click()
{
    m_runner->Operations()->Settings({}, {});
}

void TForm1::Button9Click()
{
    m_runner->Operations()->Add({});
}

void TForm1::Button10Click()
{
    m_runner->Operations()->Purge({});
}

void TForm1::RunEdit()
{
    m_runner->Operations()->Edit({});
}

// ---- menu ------------------------------------------------------------------------------------

void TForm1::UsernameandPassword1Click()
{
    emit credentialsDialogRequested();
}

void TForm1::Preferences1Click()
{
    emit preferencesRequested();
}

void TForm1::UploadTool1Click()
{
    emit uploadToolRequested();
}

void TForm1::ImporteBayWatchlist1Click()
{
    StartImport(false);
}

void TForm1::ImportTovakWatchlist1Click()
{
    StartImport(true);
}

void TForm1::About1Click()
{
    emit aboutRequested();
}

void TForm1::ActivityLog1Click()
{
    // Made on first use and owned by this window; later calls bring up the same log window.
    if (m_activityLog == nullptr)
        m_activityLog = new ActivityLogWindow(SessionLog(), this);
    m_activityLog->show();
    m_activityLog->raise();
    m_activityLog->activateWindow();
}

// ---- window events ---------------------------------------------------------------------------

void TForm1::FormCreate()
{
    MResize();
    // Starts at 1 because row 0 is the header; a row the model does not hand out is passed over.
    for (int r = 1; r < m_grid->GridRowCount(); ++r) {
        if (GridRow* row = m_grid->MutableRow(r))
            row->endTime = 0;
    }
    m_state.LastPriceRefresh = 0;

    // All six handlers are set before the first Start, since a thread may enter its run at once.
    // The loops reach the runner, the state and the grid through this window, so those have to
    // exist by now.
    IdThreadComponent1.SetOnRun([this](ThreadComponent& w) { IdThreadComponent1Run(w); });
    IdThreadComponent2.SetOnRun([this](ThreadComponent& w) { IdThreadComponent2Run(w); });
    IdThreadComponent3.SetOnRun([this](ThreadComponent& w) { IdThreadComponent3Run(w); });
    IdThreadComponent4.SetOnRun([this](ThreadComponent& w) { IdThreadComponent4Run(w); });
    IdThreadComponent5.SetOnRun([this](ThreadComponent& w) { IdThreadComponent5Run(w); });
    IdThreadComponent6.SetOnRun([this](ThreadComponent& w) { IdThreadComponent6Run(w); });
    IdThreadComponent1.Start();
    IdThreadComponent2.Start();
    IdThreadComponent3.Start();
    IdThreadComponent4.Start();
    IdThreadComponent5.Start();
    IdThreadComponent6.Start();
}

// Runs once, after the first show. Without a credentials file that opens, the user is asked at
// once; otherwise the file is loaded off this thread, and the result either starts the login or
// leads to the same dialog.
void TForm1::FormShow()
{
    if (!CredentialsFileOpens()) {
        emit credentialsDialogRequested();
        return;
    }
    // The keyring may wait for its unlock prompt: off this thread, the window painting and the
    // service's controls off meanwhile. A login the user makes meanwhile wins.
    DisableControlsButtonClick();
    SetStatusText(1, QString::fromLatin1(kKeyringWaitAtStart));
    // Notes the count of logins begun so far. If the user logs in while the load is waiting, say
    // the count goes from 0 to 1, the result is dropped before it touches the controls or the
    // status, which then belong to that login.
    const unsigned logins = m_loginsStarted;
    if (!m_credentialsWorker)
        m_credentialsWorker = std::make_unique<CredentialsWorker>(this);
    m_credentialsWorker->Run<CredentialsLoad>(
        [](const KeyringCancel& cancel) { return LoadCredentialsFile(kCredentialsPath, &cancel); },
        [this, logins](const CredentialsLoad& load) {
            if (m_loginsStarted != logins)
                return;
            // Controls and status are restored before the outcome is judged, so a started login
            // and the dialog both begin from the same state.
            EnableControlsButtonClick();
            SetStatusText(1, QString());
            if (UseStartupLogin(ApplyStartupLogin(m_state, load)))
                StartLogin(QString());
            else
                emit credentialsDialogRequested();
        });
}

void TForm1::FormClose()
{
    StopWorkers();
}

void TForm1::FormDestroy()
{
    StopWorkers();
}

// Called on closing and again from the destructor; the flag turns the second call into nothing.
// The join has to come last: before the shutdown signal and the cancels, it could wait on a worker
// that is itself held up by this thread or by the network.
void TForm1::StopWorkers()
{
    if (m_workersStopped)
        return;
    m_workersStopped = true;
    // First, so that no worker woken by another's deactivation starts a pending action.
    m_runner->Close();
    ThreadComponent* workers[] = {&IdThreadComponent1, &IdThreadComponent2, &IdThreadComponent3,
                                  &IdThreadComponent4, &IdThreadComponent5, &IdThreadComponent6};
    // All are told to stop before any is joined, so they wind down side by side and not one after
    // the other.
    for (ThreadComponent* w : workers)
        w->Deactivate();
    // The shutdown signal wakes every wait at once. A busy worker finishes its action, but never
    // waits for this thread meanwhile and never waits for the network beyond the cancelled
    // transfer.
    BeginGuiShutdown();
    if (m_credentialsWorker)
        m_credentialsWorker->Stop();
    m_service->Cancel();
    m_pricePass->Cancel();
    JoinOrExit({&IdThreadComponent1, &IdThreadComponent2, &IdThreadComponent3, &IdThreadComponent4,
                &IdThreadComponent5, &IdThreadComponent6});
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    MResize();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again whenever a hidden window is shown; centring and the startup login
    // belong to the first one alone.
    if (m_shown)
        return;
    m_shown = true;
    // Centred, and cut to the screen where the designed size does not fit on it.
    FitOnScreen(this, true);
    // After the window is on screen, so that a blocking settings request shows a drawn window.
    QMetaObject::invokeMethod(
        this, [this] { FormShow(); }, Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Stops the workers before the close goes on. The accept at the end settles it, whatever the
    // base class made of the event.
    FormClose();
    QMainWindow::closeEvent(event);
    event->accept();
}

// ---- grid events -----------------------------------------------------------------------------

void TForm1::StringGrid1Click()
{
    // The hint belongs to the clicked row: until the next click it keeps that row's comment, even
    // with the mouse over another one. Entering the grid again turns hints off until a new click.
    const GridRow* row = m_grid->Row(SelectedGridRow());
    m_hintText = row != nullptr ? row->comment : QString();
    m_hintsOn = true;
}

void TForm1::StringGrid1MouseEnter()
{
    m_hintsOn = false;
}

void TForm1::StringGrid1DblClick()
{
    const std::string itemId = ToLatin1(m_grid->Cell(SelectedGridRow(), GridColumn::ItemId));
    // The host is read from the state at each double click, so a changed auction host counts from
    // the next page opened.
    OpenUrl(BrowserItemUrl(m_state.auctionHost(), itemId));
}

// The viewport's tooltip event is handled here in full and ends here, so the view does not put up
// a tip of its own. Enter is only noted and then goes on to the base class like the other events.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StringGrid1 && event->type() == QEvent::Enter)
        StringGrid1MouseEnter();
    if (watched == StringGrid1->viewport() && event->type() == QEvent::ToolTip) {
        // The comment is shown as it is: never as markup.
        if (m_hintsOn && !m_hintText.isEmpty())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                               PlainToolTip(ShownText(m_hintText, LineBreaks::Keep)), StringGrid1);
        else
            QToolTip::hideText();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- workers ---------------------------------------------------------------------------------

void TForm1::IdThreadComponent1Run(ThreadComponent& worker)
{
    m_runner->PriceTimerLoop(worker, m_state.RefreshIntervalSeconds);
}

void TForm1::IdThreadComponent2Run(ThreadComponent& worker)
{
    m_runner->AddLoop(worker);
}

void TForm1::IdThreadComponent3Run(ThreadComponent& worker)
{
    m_runner->RefreshLoop(worker);
}

// Delete, purge and edit share this one worker, so requests of these three kinds are carried out
// one after another.
void TForm1::IdThreadComponent4Run(ThreadComponent& worker)
{
    m_runner->DeletePurgeEditLoop(worker);
}

void TForm1::IdThreadComponent6Run(ThreadComponent& worker)
{
    m_runner->JobLoop(worker);
}

// The report is shared, so it lives as long as anyone still holds the action; its status texts go
// to the service panel from whatever thread reports them.
std::shared_ptr<ActionReport> TForm1::NewAction(UserAction action)
{
    return std::make_shared<ActionReport>(action, ServiceStatusSink());
}

// Points an existing report at this window's service panel, so that its further texts appear there
// like those of a new action.
void TForm1::CarryOnAction(ActionReport& action)
{
    action.SetStatusSink(ServiceStatusSink());
}

void TForm1::PostServiceStatus(const std::string& latin1Text)
{
    PostStatusText(1, latin1Text);
}

void TForm1::AbortTransferOf(std::thread::id thread)
{
    m_service->AbortTransferOf(thread);
}

void TForm1::IdThreadComponent5Run(ThreadComponent& worker)
{
    while (worker.Sleep(100ms)) {
        // One hand-off per tick; a tick is skipped while the previous one has not run yet.
        if (m_tickPending.exchange(true))
            continue;
        PostToGui(this, [this] {
            // Cleared before the work, so that a tick falling due while this one runs is queued
            // and not skipped.
            m_tickPending = false;
            // One reading serves both the grid and the signal, so a receiver counts down from the
            // same second as the rows. The signal goes out only while EditRow names a row above
            // the header's 0.
            const std::int64_t now = ServiceNowSeconds();
            m_grid->TickTimeToEnd(now);
            if (m_state.EditRow.load() > 0)
                emit countdownTicked(now);
        });
    }
}

} // namespace tzm
