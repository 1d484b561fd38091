#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/HistoryCore.h"

namespace tzm::cli
{

enum class Command {
    None,
    List,
    Settings,
    Add,
    Delete,
    Purge,
    ImportWatchlist,
    Upload,
    Price,
    TimeLeft,
    Watch,
    History,
};

// One run of tovak-cli as its arguments ask for it. Texts meant for the service are already
// 8-bit (Latin-1) text, converted as the window converts typed text.
struct Invocation {
    bool help = false; // --help: the general text, or the command's when a command is named
    std::optional<std::string> configFile;
    std::optional<std::string> userName; // --user NAME, Latin-1
    bool passwordStdin = false;
    bool verbose = false; // --verbose: the status texts the window would show, on standard error
    Command command = Command::None;

    bool json = false;
    std::string itemId; // add, delete, price ITEM
    std::string maxBid; // add
    int group = 0;
    std::optional<std::string> offset;
    std::optional<std::string> mirrorOffset;
    std::optional<std::string> comment;
    std::optional<std::string> commentTyped;  // the comment as given (UTF-8), to name characters
    bool tovakList = false;                   // import-watchlist --tovak
    std::string file;                         // upload FILE, price --page FILE: the path as given
    bool pageFile = false;                    // price --page
    std::int32_t endTime = 0;                 // time-left END
    std::int32_t skew = 0;                    // time-left --skew
    int interval = 60;                        // watch --interval: seconds between rounds
    int rounds = 0;                           // watch --count: 0 until interrupted
    bool csv = false;                         // history --csv
    std::optional<std::int64_t> historySince; // history --since: a day's first second
    std::optional<history::Outcome> historyOutcome; // history --outcome
};

// watch --interval: the shortest and the longest.
inline constexpr int kWatchMinInterval = 10;
inline constexpr int kWatchMaxInterval = 86400;

struct ParsedCommandLine {
    std::optional<Invocation> invocation;
    std::string error; // when there is no invocation: what is wrong, for standard error
};

// The arguments after the program name, as bytes (UTF-8).
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Whether the command talks to the service with the user's credentials.
bool NeedsCredentials(Command command);

std::string_view CommandName(Command command);

// The texts of --help and COMMAND --help (UTF-8).
std::string GeneralHelp();
std::string CommandHelp(Command command);

} // namespace tzm::cli
