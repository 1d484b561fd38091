// The fault matrix: every service operation and the price pass's page requests, started the way
// the user starts them, against every fault that tovak-sandbox or the network can produce. Each
// cell checks what the user relies on afterwards: the program is still there, it came back
// within the request bound, the pending flag is cleared, the controls are usable, the grid holds
// what it should, and the window says what happened. The run ends with the matrix as a table.

#include <QAction>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ClosedPort.h"
#include "CredentialsDialogSignIn.h"
#include "ErrorRecorder.h"
#include "GuiTestUtil.h"
#include "ProgramWindows.h"
#include "SandboxEndpoints.h"
#include "SandboxProcess.h"
#include "SandboxSuite.h"
#include "Sanitizers.h"
#include "TempEnvironment.h"
#include "TestFiles.h"
#include "platform/HttpClient.h"
#include "snipes/ListingParser.h"

using namespace std::chrono_literals;
using tzm::test::ClosedPort;
using tzm::test::ErrorRecorder;
using tzm::test::SandboxData;
using tzm::test::SandboxOptions;
using tzm::test::SandboxProcess;

namespace
{

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// ---- the matrix's axes ---------------------------------------------------------------------

enum class Op {
    Settings,
    ClockRead,
    MainList,
    MirrorList,
    Add,
    Delete,
    Purge,
    ImportWatchlist,
    ImportTovakList,
    Upload,
    Pages
};
constexpr std::array kOps = {
    Op::Settings, Op::ClockRead,       Op::MainList,        Op::MirrorList, Op::Add,  Op::Delete,
    Op::Purge,    Op::ImportWatchlist, Op::ImportTovakList, Op::Upload,     Op::Pages};

enum class Fault {
    Refused,
    UntrustedCa,
    WrongHost,
    Stall,
    Reset,
    Status500,
    Status302,
    Empty,
    Garbage,
    Huge,
    NoMarker,
    Truncated
};
constexpr std::array kFaults = {Fault::Refused,   Fault::UntrustedCa, Fault::WrongHost,
                                Fault::Stall,     Fault::Reset,       Fault::Status500,
                                Fault::Status302, Fault::Empty,       Fault::Garbage,
                                Fault::Huge,      Fault::NoMarker,    Fault::Truncated};

const char* OpName(Op op)
{
    switch (op) {
    case Op::Settings:
        return "settings";
    case Op::ClockRead:
        return "clock";
    case Op::MainList:
        return "main list";
    case Op::MirrorList:
        return "mirror list";
    case Op::Add:
        return "add";
    case Op::Delete:
        return "delete";
    case Op::Purge:
        return "purge";
    case Op::ImportWatchlist:
        return "import eBay";
    case Op::ImportTovakList:
        return "import Tovak";
    case Op::Upload:
        return "upload";
    case Op::Pages:
        return "price pages";
    }
    return "?";
}

// The sandbox's names for the operation's requests.
std::vector<std::string> SandboxOps(Op op)
{
    switch (op) {
    case Op::Settings:
        return {"settings"};
    case Op::ClockRead:
        return {"clock"};
    case Op::MainList:
        return {"listmain"};
    case Op::MirrorList:
        return {"listmirror"};
    case Op::Add:
        return {"add"};
    case Op::Delete:
        return {"delete"};
    case Op::Purge:
        return {"purge"};
    case Op::ImportWatchlist:
        return {"importwatchlist"};
    case Op::ImportTovakList:
        return {"importtovaklist"};
    case Op::Upload:
        return {"upload"};
    case Op::Pages:
        return {"page-us", "page-motors", "page-de", "page-de-itm"};
    }
    return {};
}

const char* FaultName(Fault fault)
{
    switch (fault) {
    case Fault::Refused:
        return "refused";
    case Fault::UntrustedCa:
        return "untrusted CA";
    case Fault::WrongHost:
        return "wrong host";
    case Fault::Stall:
        return "stall";
    case Fault::Reset:
        return "reset";
    case Fault::Status500:
        return "HTTP 500";
    case Fault::Status302:
        return "HTTP 302";
    case Fault::Empty:
        return "empty";
    case Fault::Garbage:
        return "garbage";
    case Fault::Huge:
        return "5 MB";
    case Fault::NoMarker:
        return "no marker";
    case Fault::Truncated:
        return "truncated";
    }
    return "?";
}

// The sandbox's fault kind; empty for the faults of the connection itself.
std::string SandboxKind(Fault fault)
{
    switch (fault) {
    case Fault::Stall:
        return "stall";
    case Fault::Reset:
        return "reset";
    case Fault::Status500:
        return "status500";
    case Fault::Status302:
        return "status302";
    case Fault::Empty:
        return "empty";
    case Fault::Garbage:
        return "garbage";
    case Fault::Huge:
        return "huge";
    case Fault::NoMarker:
        return "nomarker";
    case Fault::Truncated:
        return "truncated";
    default:
        return {};
    }
}

bool IsConnectionFault(Fault fault)
{
    return fault == Fault::Refused || fault == Fault::UntrustedCa || fault == Fault::WrongHost;
}

// Faults after which no answer arrives: the request itself failed.
bool IsTransportFault(Fault fault)
{
    return IsConnectionFault(fault) || fault == Fault::Stall || fault == Fault::Reset ||
           fault == Fault::Status500 || fault == Fault::Status302;
}

// What the status text names as the reason, per fault of the transfer.
std::string ReasonText(Fault fault)
{
    switch (fault) {
    case Fault::Refused:
        return "Could not connect to";
    case Fault::UntrustedCa:
        return "certificate is not trusted";
    case Fault::WrongHost:
        return "certificate is not valid for";
    case Fault::Stall:
        return "took too long";
    case Fault::Reset:
        return "broke off";
    case Fault::Status500:
        return "HTTP 500";
    case Fault::Status302:
        return "redirect (HTTP 302)";
    default:
        return {};
    }
}

std::optional<std::string> NotApplicable(Op op, Fault fault)
{
    if ((op == Op::MainList || op == Op::MirrorList) && IsConnectionFault(fault))
        return "the clock and both lists share one connection, which fails at its connect: see "
               "the clock row";
    if (op == Op::Pages && (fault == Fault::UntrustedCa || fault == Fault::WrongHost))
        return "item pages are plain HTTP: no certificate";
    return std::nullopt;
}

// ---- the sandbox's data --------------------------------------------------------------------

constexpr const char* kUser = "fault user";
constexpr const char* kPassword = "fault pass";
constexpr const char* kPageUser = "page user";
constexpr const char* kPagePassword = "page pass";

constexpr const char* kRunning1 = "31000001";
constexpr const char* kGrouped = "31000003";
constexpr const char* kEnded = "31000004";
constexpr const char* kWatched = "31000005";
constexpr const char* kTovakListed = "31000006";
constexpr const char* kToAdd = "31000007";
constexpr const char* kToUpload = "31000008";
constexpr const char* kPriced = "31000009";

// Auctions far in the future, so that nothing ends and no price moves during the run.
constexpr const char* kData = R"({
  "items": [
    {"id": "31000001", "title": "Brass telescope", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592000},
    {"id": "31000002", "title": "Pocket watch", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592100},
    {"id": "31000003", "title": "Grouped lens", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592200},
    {"id": "31000004", "title": "Ended camera", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": -3600},
    {"id": "31000005", "title": "Watched item", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592300},
    {"id": "31000006", "title": "Listed on Tovak", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592400},
    {"id": "31000007", "title": "Item to add", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592500},
    {"id": "31000008", "title": "Item to upload", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592600},
    {"id": "31000009", "title": "Priced item", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592700}
  ],
  "accounts": [
    {"username": "fault user", "password": "fault pass", "offsetMain": 8, "offsetMirror": 6,
     "comments": true, "mirror": true,
     "snipes": [
       {"item": "31000004", "maxBid": "30.00", "group": "0", "comment": "ended one"},
       {"item": "31000001", "maxBid": "50.00", "group": "0", "comment": "telescope"},
       {"item": "31000002", "maxBid": "60.00", "group": "0"},
       {"item": "31000003", "maxBid": "70.00", "group": "2/1"}
     ],
     "watchlist": [{"item": "31000005", "maxBid": "11.00"}],
     "tovakList": [{"item": "31000006", "maxBid": "12.00"}]},
    {"username": "page user", "password": "page pass", "comments": true, "mirror": true,
     "snipes": [{"item": "31000009", "maxBid": "40.00", "group": "0"}]}
  ]
})";

// The listing a window shows when the service cannot be reached at all.
tzm::ListingResult CannedListing(std::int64_t now)
{
    const std::string sep = "|#!#|";
    auto record = [&](const std::vector<std::string>& fields) {
        std::string text = sep;
        for (const auto& field : fields)
            text += field + sep;
        return text + "\n";
    };
    const std::string end = std::to_string(now + 2592000);
    const std::string main =
        "OK MAIN LISTED\n" +
        record({kRunning1, end, "10.00", "50.00", "N", "", "Brass telescope", "0", "USD", "8",
                "telescope"}) +
        record({kGrouped, end, "10.00", "70.00", "N", "", "Grouped lens", "2/1", "USD", "8", ""});
    const std::string mirror = "OK MIRROR LISTED\n" + record({kRunning1, end, "50.00", "N", "",
                                                              "Brass telescope", "0", "USD", "6"});
    return tzm::ParseListing(main, mirror, true, now);
}

// ---- bounds ----------------------------------------------------------------------------------

// Short bounds for the service client, so that a stall costs seconds, not half a minute.
constexpr Millis kServiceBound{3000};
tzm::HttpClientOptions ShortServiceBounds()
{
    tzm::HttpClientOptions options;
    options.connectTimeout = 2000ms;
    options.transferTimeout = kServiceBound;
    options.lowSpeedTime = std::chrono::duration_cast<std::chrono::seconds>(kServiceBound);
    return options;
}
// The page client and the upload client keep the program's own bounds. A GET from a silent
// server is given up after the low-speed time; a POST has sent its body first, which keeps
// libcurl's speed average up for a few seconds, so its bound is the transfer time-out.
const Millis kSilentGetBound =
    std::chrono::duration_cast<Millis>(tzm::HttpClientOptions{}.lowSpeedTime);
const Millis kPostBound = tzm::HttpClientOptions{}.transferTimeout;
constexpr Millis kSlack{1000};

tzm::UploadTimings FastUploadTimings()
{
    tzm::UploadTimings timings;
    timings.pollStep = 20ms;
    timings.pollSteps = 1;
    timings.retryPauses = {20ms, 20ms};
    return timings;
}

// How long the cell may take before it counts as hung: the worker's polling period, the bound
// of the request that meets the fault, the work the operation does by its rules (the price
// pass's one-second pause after a failed row, the upload's retries and the refresh it asks
// for), and one second.
Millis AllowedTime(Op op, Fault fault)
{
    Millis period{0};
    Millis work{0};
    Millis bound{0};
    switch (op) {
    case Op::Settings:
    case Op::ImportWatchlist:
    case Op::ImportTovakList:
        break;
    case Op::ClockRead:
    case Op::MainList:
    case Op::MirrorList:
        period = 1000ms;
        break;
    case Op::Add:
    case Op::Delete:
    case Op::Purge:
        period = 500ms;
        break;
    case Op::Upload: {
        const tzm::UploadTimings timings = FastUploadTimings();
        period = timings.pollStep * timings.pollSteps + 1000ms; // and the refresh worker's
        for (Millis pause : timings.retryPauses)
            work += pause;
        break;
    }
    case Op::Pages:
        period = 1000ms;
        work = 1000ms; // the pause after a failed row
        break;
    }
    if (fault == Fault::Stall) {
        if (op == Op::Pages)
            bound = 3 * kSilentGetBound; // requests 1, 2 and 3 each meet the stall
        else if (op == Op::Upload)
            bound = kPostBound;
        else
            bound = kServiceBound;
    }
    return period + work + bound + kSlack * tzm::test::kSanitizerSlowdown;
}

// ---- what the window shows -------------------------------------------------------------------

// Samples texts while the test serves the GUI thread, keeping each text with how long it stood.
class TextWatch
{
public:
    void Add(std::string name, std::function<QString()> read)
    {
        m_sources.push_back({std::move(name), std::move(read), {}, Clock::now(), false, {}});
    }
    void Sample()
    {
        const auto now = Clock::now();
        for (Source& source : m_sources) {
            const std::string text = source.read().toStdString();
            if (!source.sampled || text != source.current) {
                if (source.sampled)
                    source.seen.push_back({source.current, now - source.since});
                source.current = text;
                source.since = now;
                source.sampled = true;
            }
        }
    }
    // Texts that stood long enough to be read, and the texts shown at the end.
    std::vector<std::string> Readable(Millis atLeast) const
    {
        std::vector<std::string> texts;
        for (const Source& source : m_sources) {
            for (const auto& [text, stood] : source.seen) {
                if (!text.empty() && stood >= atLeast)
                    texts.push_back(source.name + ": " + text);
            }
            if (source.sampled && !source.current.empty())
                texts.push_back(source.name + ": " + source.current);
        }
        return texts;
    }
    // Each text with how long it stood, for the run's log.
    std::string Timeline() const
    {
        std::string line;
        for (const Source& source : m_sources) {
            for (const auto& [text, stood] : source.seen) {
                if (!text.empty())
                    line += source.name + " " +
                            std::to_string(std::chrono::duration_cast<Millis>(stood).count()) +
                            " ms: " + text + " | ";
            }
        }
        return line;
    }
    std::string Final(const std::string& name) const
    {
        for (const Source& source : m_sources) {
            if (source.name == name)
                return source.current;
        }
        return {};
    }

private:
    struct Source {
        std::string name;
        std::function<QString()> read;
        std::vector<std::pair<std::string, Clock::duration>> seen;
        Clock::time_point since;
        bool sampled;
        std::string current;
    };
    std::vector<Source> m_sources;
};

// Serves the GUI thread until done() holds; the time it took, or nothing past the deadline.
std::optional<Millis> ServeUntil(const std::function<bool()>& done, Clock::time_point start,
                                 Millis deadline, TextWatch& watch)
{
    for (;;) {
        watch.Sample();
        if (done()) {
            const Millis took = std::chrono::duration_cast<Millis>(Clock::now() - start);
            // What was queued before the end arrives before the texts are judged.
            QCoreApplication::processEvents();
            watch.Sample();
            return took;
        }
        if (Clock::now() - start > deadline)
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(2000);
    }
}

using GridCells = std::vector<std::vector<std::string>>;

// Every cell except Time To End, which the countdown rewrites.
GridCells Cells(tzm::SnipeGridModel& grid)
{
    GridCells cells;
    for (int r = 1; r < grid.GridRowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < grid.columnCount(); ++c)
            row.push_back(c == 6 ? std::string() : grid.Cell(r, c).toStdString());
        cells.push_back(row);
    }
    return cells;
}

bool HasItem(const GridCells& cells, const std::string& itemId)
{
    return std::any_of(cells.begin(), cells.end(),
                       [&](const auto& row) { return !row.empty() && row[0] == itemId; });
}

std::string ItemIds(const GridCells& cells)
{
    std::string ids;
    for (const auto& row : cells)
        ids += (ids.empty() ? "" : ",") + (row.empty() ? std::string() : row[0]);
    return "[" + ids + "]";
}

// The settings as the window holds them.
struct SettingsView {
    std::string auctionHost;
    bool comments = false;
    bool mirror = false;
    std::string mainOffsets;
    std::string mirrorOffsets;
    bool operator==(const SettingsView& other) const
    {
        return auctionHost == other.auctionHost && comments == other.comments &&
               mirror == other.mirror && mainOffsets == other.mainOffsets &&
               mirrorOffsets == other.mirrorOffsets;
    }
};

std::string Entries(QComboBox* box)
{
    std::string text;
    for (int i = 0; i < box->count(); ++i)
        text += (i == box->currentIndex() ? "*" : "") + box->itemText(i).toStdString() + " ";
    return text;
}

// ---- the windows of one cell -----------------------------------------------------------------

// The main window, the edit dialog and, for the upload's row, the upload tool; the service client
// with short bounds.
struct CellWindows : tzm::test::ProgramWindows {
    CellWindows(const tzm::Endpoints& endpoints, bool withUploadTool, bool quietPricePass)
        : ProgramWindows(endpoints, Options(withUploadTool, quietPricePass))
    {
        form1->Service().SetClientOptions(ShortServiceBounds());
    }

    static tzm::test::ProgramWindowsOptions Options(bool withUploadTool, bool quietPricePass)
    {
        tzm::test::ProgramWindowsOptions options;
        options.dialogs = tzm::test::kForm4;
        if (withUploadTool)
            options.dialogs |= tzm::test::kForm7;
        options.uploadTimings = FastUploadTimings();
        options.quietPricePass = quietPricePass;
        return options;
    }

    // What a successful settings answer for a mirror subscriber with comments sets.
    void SettingsWithoutService()
    {
        state.CommentsEnabled = true;
        state.MirrorEnabled = true;
        form1->MResize();
        const QStringList all{"3", "6", "8", "10", "12", "15"};
        for (QComboBox* box : {form1->ComboBox2, form1->ComboBox3}) {
            box->clear();
            box->addItems(all);
        }
        form1->ComboBox2->setCurrentIndex(2);
        form1->ComboBox3->setCurrentIndex(1);
        form1->ComboBox3->setEnabled(true);
    }

    bool ControlsEnabled() const
    {
        bool enabled = true;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 form1->Button1, form1->Button4, form1->Button6, form1->Button8, form1->Edit1,
                 form1->Edit2, form1->Edit3, form1->ComboBox1, form1->ComboBox2, form1->Label1,
                 form1->Label2, form1->Label3, form1->Label5})
            enabled = enabled && w->isEnabled();
        if (state.MirrorEnabled.load())
            enabled = enabled && form1->ComboBox3->isEnabled() && form1->Label4->isEnabled();
        return enabled;
    }

    SettingsView Settings() const
    {
        return {state.auctionHost(), state.CommentsEnabled.load(), state.MirrorEnabled.load(),
                Entries(form1->ComboBox2), Entries(form1->ComboBox3)};
    }
};

// ---- results -----------------------------------------------------------------------------------

struct CellResult {
    bool ran = false;
    std::optional<std::string> notApplicable;
    std::vector<std::string> problems;
    Millis took{0};
    std::string told;     // what the window said, shortened
    std::string timeline; // the texts in turn, with how long each stood
};

std::map<std::pair<int, int>, CellResult>& Results()
{
    static std::map<std::pair<int, int>, CellResult> results;
    return results;
}

std::string Shorten(std::string text, std::size_t most = 110)
{
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    if (text.size() > most)
        text = text.substr(0, most - 3) + "...";
    return text;
}

// Prints the matrix once every row that ran has ended.
class MatrixReport : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (Results().empty())
            return;
        constexpr int kFirst = 14;
        constexpr int kWidth = 13;
        std::ostringstream out;
        out << "\nFault matrix (pass = survived, within bound + 1 s, flag cleared, controls "
               "enabled, grid as its rules say, user told)\n";
        out << std::string(kFirst, ' ');
        for (Fault fault : kFaults) {
            std::string name = FaultName(fault);
            name.resize(kWidth, ' ');
            out << name;
        }
        out << "\n";
        int passed = 0;
        int total = 0;
        int notApplicable = 0;
        for (Op op : kOps) {
            std::string name = OpName(op);
            name.resize(kFirst, ' ');
            out << name;
            for (Fault fault : kFaults) {
                const auto found = Results().find({static_cast<int>(op), static_cast<int>(fault)});
                std::string mark = "-";
                if (found != Results().end() && found->second.notApplicable) {
                    mark = "n/a";
                    ++notApplicable;
                } else if (found != Results().end() && found->second.ran) {
                    ++total;
                    if (found->second.problems.empty()) {
                        ++passed;
                        mark = "pass";
                    } else {
                        mark = "FAIL";
                    }
                }
                mark.resize(kWidth, ' ');
                out << mark;
            }
            out << "\n";
        }
        out << "\nfault matrix: " << passed << "/" << total << " cells passed (" << notApplicable
            << " n/a)\n";
        for (const auto& [key, result] : Results()) {
            const Op op = static_cast<Op>(key.first);
            const Fault fault = static_cast<Fault>(key.second);
            if (result.notApplicable)
                out << "  n/a  " << OpName(op) << " x " << FaultName(fault) << ": "
                    << *result.notApplicable << "\n";
        }
        for (const auto& [key, result] : Results()) {
            if (!result.ran || result.problems.empty())
                continue;
            out << "  FAIL " << OpName(static_cast<Op>(key.first)) << " x "
                << FaultName(static_cast<Fault>(key.second)) << "\n";
            for (const auto& problem : result.problems)
                out << "         " << problem << "\n";
        }
        std::fputs(out.str().c_str(), stdout);
        std::fflush(stdout);
    }
};

[[maybe_unused]] ::testing::Environment* const kReport =
    ::testing::AddGlobalTestEnvironment(new MatrixReport);

// ---- one row of the matrix per test ------------------------------------------------------------

class FaultMatrix : public tzm::test::SandboxSuite<FaultMatrix, ::testing::TestWithParam<Op>>
{
public:
    static tzm::test::SandboxData SuiteData() { return {kData}; }
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        s_csv = s_dir->path().toStdString() + "/backup.csv";
        tzm::test::WriteFile(s_csv, "itemid,maxbid,group,offset,mirroroffset,comment\n" +
                                        std::string(kToUpload) + ",12.50,0,8,6,from the backup\n");
        SandboxSuite::SetUpTestSuite();
        SandboxOptions selfSigned;
        selfSigned.selfSigned = true;
        s_selfSigned = std::make_unique<SandboxProcess>(SuiteData(), selfSigned);
        SandboxOptions otherHost;
        otherHost.certHost = "tovak.invalid";
        s_otherHost = std::make_unique<SandboxProcess>(SuiteData(), otherHost);
    }
    static void TearDownTestSuite()
    {
        s_otherHost.reset();
        s_selfSigned.reset();
        SandboxSuite::TearDownTestSuite();
        s_dir.reset();
    }

protected:
    CellResult RunCell(Op op, Fault fault);

    static std::unique_ptr<QTemporaryDir> s_dir;
    static std::string s_csv;
    static std::unique_ptr<SandboxProcess> s_selfSigned;
    static std::unique_ptr<SandboxProcess> s_otherHost;
};

std::unique_ptr<QTemporaryDir> FaultMatrix::s_dir;
std::string FaultMatrix::s_csv;
std::unique_ptr<SandboxProcess> FaultMatrix::s_selfSigned;
std::unique_ptr<SandboxProcess> FaultMatrix::s_otherHost;

// What a cell expects of the grid afterwards.
enum class GridRule {
    Unchanged,      // the operation failed, or the service did nothing
    ItemAdded,      // the service carried the operation out and a listing followed
    ItemGone,       // likewise, for a delete or a purge
    CutShort,       // a cut listing: the rows before the cut
    SameItems,      // a cut mirror listing: the same snipes, merged as far as it went
    HighBidNA,      // the price pass marks the row "N/A" and changes nothing else
    HighBidAnyText, // the price pass may have written what it read
};

constexpr char kThen = '\x1f';

// Whether text holds the needle's parts in order.
bool Says(const std::string& text, const std::string& needle)
{
    std::size_t position = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = needle.find(kThen, start);
        const std::string part = needle.substr(start, end - start);
        const std::size_t found = text.find(part, position);
        if (found == std::string::npos)
            return false;
        position = found + part.size();
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

std::string Readable(std::string needle)
{
    std::replace(needle.begin(), needle.end(), kThen, '*');
    return needle;
}

struct Expectation {
    GridRule grid = GridRule::Unchanged;
    std::string item; // the item the rule is about
    // What the window must say, any one of them; kThen separates parts that must follow one
    // another in the same text.
    std::vector<std::string> needles;
};

// The status texts and messages each operation uses.
std::string FailurePrefix(Op op, Fault fault)
{
    if (IsConnectionFault(fault) && op != Op::ImportWatchlist && op != Op::ImportTovakList &&
        op != Op::Upload && op != Op::Pages)
        return "Connecting to Tovak failed: ";
    switch (op) {
    case Op::Settings:
        return "Getting user settings from Tovak failed: ";
    case Op::ClockRead:
        return "Fetching the current time from Tovak failed: ";
    case Op::MainList:
        return "Fetching snipes from Tovak main failed: ";
    case Op::MirrorList:
        return "Fetching snipes from Tovak mirror failed: ";
    case Op::Add:
        return "Adding item failed: ";
    case Op::Delete:
        return "Deleting item failed: ";
    case Op::Purge:
        return "Purging completed items failed: ";
    case Op::ImportWatchlist:
        return "Importing eBay watchlist failed: ";
    case Op::ImportTovakList:
        return "Importing Tovak list failed: ";
    case Op::Upload:
        return "Uploading snipes to Tovak failed: ";
    case Op::Pages:
        return {};
    }
    return {};
}

// The one box a user's action shows when it cannot reach the service; nothing for the
// refresh's requests and the price pass, which say it in the status bar only.
std::optional<std::string> UnreachableBox(Op op)
{
    switch (op) {
    case Op::Settings:
        return "Could not log in: ";
    case Op::Add:
        return std::string("Could not add item ") + kToAdd + ": ";
    case Op::Delete:
        return std::string("Could not delete item ") + kRunning1 + ": ";
    case Op::Purge:
        return "Could not purge completed items: ";
    case Op::ImportWatchlist:
        return "Could not import the eBay watchlist: ";
    case Op::ImportTovakList:
        return "Could not import the Tovak list: ";
    case Op::Upload:
        return "Could not upload snipes: ";
    case Op::ClockRead:
    case Op::MainList:
    case Op::MirrorList:
    case Op::Pages:
        break;
    }
    return std::nullopt;
}

std::string RefusalMessage(Op op)
{
    switch (op) {
    case Op::Settings:
        return "Could not get user country, using default";
    case Op::ClockRead:
        return "Could not get current time: error code 489";
    case Op::MainList:
        return "Could not get item list, API returned: ";
    case Op::MirrorList:
        return "Could not get item list from mirror, API returned: ";
    case Op::Add:
        return "Could not add item, API returned: ";
    case Op::Delete:
        return "Could not delete item, API returned: ";
    case Op::Purge:
        return "Could not purge completed items, API returned: ";
    case Op::ImportWatchlist:
    case Op::ImportTovakList:
        return "Could not get item list, error returned: ";
    case Op::Upload:
        return "Could not upload snipes, API returned: ";
    case Op::Pages:
        return std::string("Error 359: Current bid not found for item 1: ") + kPriced;
    }
    return {};
}

// Whether the service carries the operation out although the client sees a fault (the
// sandbox answers "reset", "nomarker" and "truncated" after doing the work).
bool ServiceActs(Fault fault)
{
    return fault == Fault::Reset || fault == Fault::NoMarker || fault == Fault::Truncated;
}

Expectation Expect(Op op, Fault fault)
{
    Expectation e;
    const std::string reason = ReasonText(fault);
    if (op == Op::Pages) {
        if (IsTransportFault(fault)) {
            e.grid = GridRule::HighBidNA;
            // A connection that cannot be made ends the pass before its first row; the failure
            // must still reach the user.
            e.needles =
                fault == Fault::Refused
                    ? std::vector<std::string>{std::string("prices: Refreshing prices "
                                                           "failed: ") +
                                               kThen + "Could not connect to"}
                    : std::vector<std::string>{std::string("Error 281 for ") + kPriced + "..."};
            if (fault == Fault::Refused)
                e.grid = GridRule::Unchanged;
        } else if (fault == Fault::Truncated) {
            // A page cut inside its price reads as a shorter price: nothing tells it from a
            // whole page, so the pass ends as usual with what it read.
            e.grid = GridRule::HighBidAnyText;
            e.needles = {"prices: Done refreshing prices."};
        } else {
            e.needles = {RefusalMessage(op)};
        }
        return e;
    }

    if (IsTransportFault(fault)) {
        // The clock's transfer lies inside its guarded step: its fixed message.
        if (op == Op::ClockRead && !IsConnectionFault(fault))
            e.needles = {RefusalMessage(op)};
        else
            e.needles = {FailurePrefix(op, fault) + kThen + reason};
        // A reset comes after the service did the work; the listing that follows a delete,
        // purge or upload shows it, the others skip their listing.
        if (fault == Fault::Reset && op == Op::Delete) {
            e.grid = GridRule::ItemGone;
            e.item = kRunning1;
        } else if (fault == Fault::Reset && op == Op::Purge) {
            e.grid = GridRule::ItemGone;
            e.item = kEnded;
        } else if (fault == Fault::Reset && op == Op::Upload) {
            e.grid = GridRule::ItemAdded;
            e.item = kToUpload;
        }
        return e;
    }

    // An answer arrived.
    e.needles = {RefusalMessage(op)};
    switch (op) {
    case Op::Settings:
        if (fault == Fault::Truncated)
            e.needles = {"Could not get user settings: error code 833"};
        break;
    case Op::ClockRead:
        break;
    case Op::MainList:
        if (fault == Fault::Truncated) {
            e.grid = GridRule::CutShort;
            e.needles = {"The listing was cut short"};
        }
        break;
    case Op::MirrorList:
        if (fault == Fault::Truncated) {
            e.grid = GridRule::SameItems;
            e.needles = {"The mirror listing was cut short"};
        }
        break;
    case Op::Add:
        if (ServiceActs(fault)) {
            e.grid = GridRule::ItemAdded;
            e.item = kToAdd;
        }
        // Half of "ADDED <id>" still holds the marker: a plain success, shown by the new row.
        if (fault == Fault::Truncated)
            e.needles = {"grid: " + e.item};
        break;
    case Op::Delete:
        if (ServiceActs(fault)) {
            e.grid = GridRule::ItemGone;
            e.item = kRunning1;
        }
        break;
    case Op::Purge:
        if (ServiceActs(fault)) {
            e.grid = GridRule::ItemGone;
            e.item = kEnded;
        }
        break;
    case Op::ImportWatchlist:
    case Op::ImportTovakList:
        if (ServiceActs(fault)) {
            e.grid = GridRule::ItemAdded;
            e.item = op == Op::ImportWatchlist ? kWatched : kTovakListed;
        }
        break;
    case Op::Upload:
        if (ServiceActs(fault)) {
            e.grid = GridRule::ItemAdded;
            e.item = kToUpload;
        }
        // Half of "STATUS OK ..." still holds the marker: accepted.
        if (fault == Fault::Truncated)
            e.needles = {"upload tool: Uploading snipes... done"};
        break;
    case Op::Pages:
        break;
    }
    return e;
}

CellResult FaultMatrix::RunCell(Op op, Fault fault)
{
    CellResult result;
    result.notApplicable = NotApplicable(op, fault);
    if (result.notApplicable)
        return result;
    result.ran = true;
    auto problem = [&result](std::string text) { result.problems.push_back(std::move(text)); };

    // The peer that shows the fault.
    SandboxProcess* peer = &sandbox();
    if (fault == Fault::UntrustedCa)
        peer = s_selfSigned.get();
    if (fault == Fault::WrongHost)
        peer = s_otherHost.get();
    if (peer == &sandbox())
        peer->Reset(); // fresh data, no faults, stalled requests let go
    tzm::Endpoints endpoints = tzm::test::EndpointsOf(*peer);
    if (fault == Fault::Refused) {
        if (op == Op::Pages)
            endpoints.auctionPort = ClosedPort();
        else
            endpoints.servicePort = ClosedPort();
    }

    ErrorRecorder errors;
    // The price pass runs only in its own row.
    CellWindows windows(endpoints, op == Op::Upload, op != Op::Pages);
    tzm::TForm1& form = *windows.form1;
    const bool pageAccount = op == Op::Pages;
    windows.LogIn(pageAccount ? kPageUser : kUser, pageAccount ? kPagePassword : kPassword);

    // The window as the user has it before the fault: settings fetched and the list shown.
    const bool serviceReachable = !(IsConnectionFault(fault) && op != Op::Pages);
    if (serviceReachable) {
        form.Button7Click();
        if (form.StatusText(1) != "Got user settings.")
            problem("preparing: settings not fetched: " + form.StatusText(1).toStdString());
        if (!tzm::test::RunOnWorker([&form] { form.Button3Click(); }, 30s))
            problem("preparing: the listing did not end");
        QCoreApplication::processEvents();
    } else {
        windows.SettingsWithoutService();
        form.Grid().ApplyListing(CannedListing(form.ServiceNowSeconds()), true);
    }
    const GridCells before = Cells(form.Grid());
    const SettingsView settingsBefore = windows.Settings();
    if (before.size() < 1 || before[0].empty() || before[0][0].empty())
        problem("preparing: the grid is empty");
    if (!errors.Texts().empty())
        problem("preparing: " + errors.Texts()[0]);
    errors.Clear();
    if (peer == &sandbox())
        peer->ClearLog();

    // Arm the fault: every request of the operation meets it (the upload retries, the price
    // pass falls back to other pages).
    const std::string kind = SandboxKind(fault);
    if (!kind.empty()) {
        const int count = (op == Op::Pages || op == Op::Upload) ? 50 : 1;
        for (const std::string& name : SandboxOps(op))
            peer->Fault(name, kind, count);
    }

    TextWatch watch;
    watch.Add("status", [&form] { return form.StatusText(1); });
    watch.Add("prices", [&form] { return form.StatusText(0); });
    if (windows.form7)
        watch.Add("upload tool", [&windows] { return windows.form7->StatusText(1); });
    watch.Sample();

    // Start it as the user does, and serve the GUI thread until the window is idle again.
    const Millis allowed = AllowedTime(op, fault);
    const Millis deadline = allowed + 60s;
    // The imports enable the controls before a refusal's message: their job must be over too.
    std::function<bool()> idle = [&windows] {
        return windows.ControlsEnabled() && !windows.form1->SettingsOrImportPending();
    };
    std::atomic<int>* flag = nullptr;
    const auto start = Clock::now();
    std::optional<Millis> took;
    switch (op) {
    case Op::Settings:
        form.Button7Click();
        break;
    case Op::ImportWatchlist:
        form.ImporteBayWatchlist1->trigger();
        break;
    case Op::ImportTovakList:
        form.ImportTovakWatchlist1->trigger();
        break;
    case Op::ClockRead:
    case Op::MainList:
    case Op::MirrorList:
    case Op::Pages:
        flag = &windows.state.RefreshRequested;
        form.Button4->click();
        break;
    case Op::Add:
        flag = &windows.state.AddRequested;
        form.Edit1->setText(kToAdd);
        form.Edit2->setText("25.00");
        form.ComboBox1->setCurrentIndex(0);
        form.Edit3->setText("fault note");
        form.Button1->click();
        break;
    case Op::Delete: {
        flag = &windows.state.DeleteRequested;
        int row = 0;
        for (int r = 1; r < form.Grid().GridRowCount(); ++r) {
            if (form.Grid().Cell(r, 0) == kRunning1)
                row = r;
        }
        if (row == 0)
            problem(std::string("preparing: ") + kRunning1 + " is not listed");
        form.SelectGridRow(row);
        form.Button6->click();
        break;
    }
    case Op::Purge:
        flag = &windows.state.PurgeRequested;
        form.PurgeCompletedAuctions1->trigger();
        break;
    case Op::Upload: {
        tzm::TForm7& tool = *windows.form7;
        tool.SetFileChooser([] { return QString::fromStdString(s_csv); });
        tool.Button1Click();
        // The worker takes the request flag within its 20 ms poll, so the flag may already be
        // gone; the disabled button stays until the worker hands back to this thread.
        if (tool.Button1->isEnabled())
            problem("the upload was not requested");
        flag = &windows.state.RefreshRequested;
        // Idle once the tool is back and the refresh it asked for has run.
        idle = [&windows, &tool] {
            return !tool.UploadRequested.load() && tool.Button1->isEnabled() &&
                   tool.Button3->text() == "Close" && windows.state.RefreshRequested.load() == 0 &&
                   windows.ControlsEnabled();
        };
        break;
    }
    }
    if (flag != nullptr) {
        std::atomic<int>* f = flag;
        const std::function<bool()> controls = idle;
        idle = [f, controls] { return f->load() == 0 && controls(); };
    }
    took = ServeUntil(idle, start, deadline, watch);

    // No hang.
    if (!took) {
        problem("did not come back within " + std::to_string(deadline.count()) + " ms");
        result.took = deadline;
    } else {
        result.took = *took;
        if (*took > allowed)
            problem("took " + std::to_string(took->count()) + " ms, more than the " +
                    std::to_string(allowed.count()) + " ms allowed");
    }
    if (flag != nullptr && flag->load() != 0)
        problem("the pending flag is still set");
    if (!windows.ControlsEnabled())
        problem("the controls are still disabled");

    // The grid.
    const Expectation expected = Expect(op, fault);
    const GridCells after = Cells(form.Grid());
    switch (expected.grid) {
    case GridRule::Unchanged:
        if (after != before)
            problem("the grid changed: " + ItemIds(before) + " -> " + ItemIds(after));
        break;
    case GridRule::ItemAdded:
        if (!HasItem(after, expected.item))
            problem("the grid does not show " + expected.item + ": " + ItemIds(after));
        break;
    case GridRule::ItemGone:
        if (HasItem(after, expected.item) || after.size() + 1 != before.size())
            problem("the grid still shows " + expected.item + ": " + ItemIds(after));
        break;
    case GridRule::CutShort:
        if (after.size() + 1 != before.size() ||
            !std::equal(after.begin(), after.end(), before.begin()))
            problem("not the rows before the cut: " + ItemIds(before) + " -> " + ItemIds(after));
        break;
    case GridRule::SameItems:
        if (ItemIds(after) != ItemIds(before))
            problem("other snipes listed: " + ItemIds(before) + " -> " + ItemIds(after));
        break;
    case GridRule::HighBidNA:
    case GridRule::HighBidAnyText: {
        GridCells expectedCells = before;
        for (std::size_t r = 0; r < expectedCells.size() && r < after.size(); ++r) {
            if (expected.grid == GridRule::HighBidNA)
                expectedCells[r][3] = "N/A";
            else
                expectedCells[r][3] = after[r][3];
        }
        if (after != expectedCells)
            problem("the grid is not as the price pass leaves it: High Bid " +
                    (after.empty() ? std::string("-") : after[0][3]));
        break;
    }
    }
    if (op == Op::Settings && !(windows.Settings() == settingsBefore))
        problem("the settings changed");
    if (op == Op::Add && IsTransportFault(fault) && form.Edit1->text() != kToAdd)
        problem("the typed item id was lost");

    // What the user was told: a status text that stood long enough to be read or stands at the
    // end, a message, or (for a success) the new row.
    std::vector<std::string> told = watch.Readable(500ms);
    for (const std::string& text : errors.Texts())
        told.push_back("message: " + text);
    for (const auto& row : after)
        told.push_back("grid: " + row[0]);
    bool saidIt = false;
    for (const std::string& needle : expected.needles) {
        for (const std::string& text : told)
            saidIt = saidIt || Says(text, needle);
    }
    std::string shown;
    for (const std::string& text : told) {
        if (text.rfind("grid: ", 0) != 0)
            shown += (shown.empty() ? "" : " | ") + Shorten(text, 90);
    }
    result.told = shown;
    result.timeline = watch.Timeline();
    if (op == Op::Pages && !after.empty())
        result.told += " | High Bid: " + after[0][3];
    // One box at most for one action of the user; one that could not reach the service says so
    // in its box, naming the action, and whether anything may have changed.
    const std::vector<std::string> boxes = errors.Texts();
    if (boxes.size() > 1)
        problem(std::to_string(boxes.size()) +
                " boxes for one action, the second: " + Shorten(boxes[1]));
    const std::optional<std::string> unreachable = UnreachableBox(op);
    if (unreachable && IsTransportFault(fault)) {
        const std::string box = boxes.empty() ? std::string() : boxes.front();
        const std::string expected = *unreachable + "the connection to Tovak failed (";
        const bool nothingChanged = box.find("Nothing was changed.") != std::string::npos;
        if (box.rfind(expected, 0) != 0)
            problem("no box \"" + expected +
                    "...\"; shown: " + (box.empty() ? std::string("none") : Shorten(box)));
        else if (IsConnectionFault(fault) != nothingChanged && op != Op::Settings)
            problem("the box says wrongly whether anything changed: " + Shorten(box, 300));
    }
    if (!saidIt) {
        std::string wanted;
        for (const auto& needle : expected.needles)
            wanted += (wanted.empty() ? "\"" : " or \"") + Readable(needle) + "\"";
        problem("the user was not told: wanted " + wanted +
                "; shown: " + (shown.empty() ? std::string("nothing") : shown));
    }
    return result;
}

TEST_P(FaultMatrix, Row)
{
    const Op op = GetParam();
    for (Fault fault : kFaults) {
        std::printf("[ cell     ] %s x %s\n", OpName(op), FaultName(fault));
        std::fflush(stdout);
        CellResult result = RunCell(op, fault);
        if (result.ran) {
            std::printf("[ cell end ] %s x %s: %s in %lld ms; %s\n", OpName(op), FaultName(fault),
                        result.problems.empty() ? "pass" : "FAIL",
                        static_cast<long long>(result.took.count()),
                        Shorten(result.told, 200).c_str());
            std::printf("[ timeline ] %s\n", Shorten(result.timeline, 600).c_str());
            std::fflush(stdout);
        }
        for (const auto& problem : result.problems)
            ADD_FAILURE() << OpName(op) << " x " << FaultName(fault) << ": " << problem;
        Results()[{static_cast<int>(op), static_cast<int>(fault)}] = std::move(result);
    }
}

std::string RowName(const ::testing::TestParamInfo<Op>& info)
{
    std::string name;
    for (char c : std::string(OpName(info.param))) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultMatrix, ::testing::ValuesIn(kOps), RowName);

// ---- the login: the credentials dialog's OK, as the user gives it ------------------------------

class LoginBoxes : public tzm::test::SandboxSuite<LoginBoxes>
{
public:
    static tzm::test::SandboxData SuiteData() { return {kData}; }

protected:
    // The windows, logged in as the fault user, with the list shown.
    std::unique_ptr<tzm::test::ProgramWindows> LoggedIn()
    {
        tzm::test::ProgramWindowsOptions options;
        options.dialogs = tzm::test::kForm2 | tzm::test::kForm4 | tzm::test::kForm6;
        options.quietPricePass = true;
        options.declineOffer = true;
        auto windows =
            std::make_unique<tzm::test::ProgramWindows>(tzm::test::EndpointsOf(sandbox()), options);
        windows->LogIn(kUser, kPassword);
        windows->form1->Button7Click();
        EXPECT_TRUE(tzm::test::RunOnWorker([&] { windows->form1->Button3Click(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(HasItem(Cells(windows->form1->Grid()), kRunning1));
        windows->form1->Service().SetClientOptions(ShortServiceBounds());
        return windows;
    }

    // The credentials dialog's OK with these credentials; serves the GUI thread until the
    // refresh it asks for has ended.
    void LogInAs(tzm::test::ProgramWindows& windows, const char* user, const char* password)
    {
        tzm::test::SignInWithDialog(*windows.form2, user, password);
        EXPECT_TRUE(tzm::test::WaitUntil(
            [&] {
                return windows.state.RefreshRequested.load() == 0 &&
                       windows.form1->Button4->isEnabled();
            },
            30s));
        QCoreApplication::processEvents();
    }

    tzm::test::TempEnvironment environment; // the dialog's OK removes tovak.ini here
    ErrorRecorder errors;
};

TEST_F(LoginBoxes, ARefusedLoginIsOneBoxWithTheAnswerAndTheRowsAreCleared)
{
    auto windows = LoggedIn();
    errors.Clear();
    LogInAs(*windows, kUser, "not the password");
    // Not "Could not get user country, using default", the answer, then the listing's refusal.
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{"The login was refused, Tovak answered: "
                                                       "ERROR: invalid username or password\n"});
    const GridCells cells = Cells(windows->form1->Grid());
    for (const auto& row : cells) {
        for (const auto& cell : row)
            EXPECT_EQ(cell, "") << "the previous account's rows are still shown";
    }
    // Nor its settings (comments, the mirror, offsets 8 / 6): the window is as before a login.
    tzm::TForm1& form = *windows->form1;
    EXPECT_FALSE(windows->state.CommentsEnabled.load());
    EXPECT_FALSE(windows->state.MirrorEnabled.load());
    EXPECT_EQ(windows->state.defaultOffsetMain(), "6");
    EXPECT_TRUE(form.Edit3->isHidden());
    EXPECT_EQ(form.Grid().columnCount(), 9);
    ASSERT_EQ(form.ComboBox2->count(), 1);
    EXPECT_EQ(form.ComboBox2->currentText(), "6");
    ASSERT_EQ(form.ComboBox3->count(), 1);
    EXPECT_EQ(form.ComboBox3->currentText(), "N/A");
    EXPECT_FALSE(form.ComboBox3->isEnabled());
    // The dialog asks again, with what was typed.
    EXPECT_TRUE(tzm::test::WaitUntil([&] { return windows->form2->isVisible(); }));
    EXPECT_EQ(windows->form2->Edit1->text(), kUser);

    // The right password then logs in as usual.
    errors.Clear();
    LogInAs(*windows, kUser, kPassword);
    EXPECT_TRUE(errors.Texts().empty());
    EXPECT_TRUE(windows->state.CommentsEnabled.load());
    EXPECT_EQ(form.ComboBox2->currentText(), "8");
    EXPECT_TRUE(HasItem(Cells(form.Grid()), kRunning1));
}

TEST_F(LoginBoxes, ALoginThatCannotReachTheServiceIsOneBox)
{
    auto windows = LoggedIn();
    errors.Clear();
    // The settings request and the listing after it both meet the stall.
    sandbox().Fault("settings", "stall");
    sandbox().Fault("clock", "stall");
    LogInAs(*windows, kUser, kPassword);
    sandbox().Reset();
    const auto boxes = errors.Texts();
    ASSERT_EQ(boxes.size(), 1u) << (boxes.size() > 1 ? boxes[1] : std::string());
    EXPECT_EQ(boxes[0].rfind("Could not log in: the connection to Tovak failed (", 0), 0u)
        << boxes[0];
    EXPECT_NE(boxes[0].find("Nothing was changed."), std::string::npos) << boxes[0];
}

} // namespace
