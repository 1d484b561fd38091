/*
 * Turns the arguments of the command-line client into one Invocation or one error text, and holds
 * the help texts. ParseCommandLine() reads the general options up to the command word, looks the
 * command up in the table from Grammars(), and settles help and the login rules.
 * SplitCommandArguments() then sorts the remaining arguments by that table without knowing their
 * meaning, and ReadCommand() checks and converts them for the command at hand. The first error
 * found ends the parsing, and nothing here opens a file or prints.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "cli/CliText.h"
#include "service/CredentialsFile.h"
#include "service/RequestFrame.h"

namespace tzm::cli
{
namespace
{

// The window's edit fields take at most this many characters.
constexpr std::size_t kTypedTextLimit = 32767;
// Together with 0 for "not grouped" this allows the values 0 to 10.
constexpr int kMostGroup = 10;

// The names are views of string literals, which live as long as the program, so copying an entry
// or returning a view from it is harmless to the text.
struct CommandGrammar {
    Command command;
    std::string_view name;
    // Options of the command: name and whether a value follows.
    std::vector<std::pair<std::string_view, bool>> options;
};

// Built at the first call and shared from then on; FindGrammar() hands out pointers into it, so it
// must stay unchanged. A new command needs an entry here, a case in ReadCommand(),
// NeedsCredentials() and CommandHelp(), and a line in GeneralHelp(). An option listed here passes
// the splitter, but has an effect only if ReadCommand() reads it.
const std::vector<CommandGrammar>& Grammars()
{
    static const std::vector<CommandGrammar> grammars = {
        {Command::List, "list", {{"--json", false}}},
        {Command::Settings, "settings", {{"--json", false}}},
        {Command::Add,
         "add",
         {{"--group", true}, {"--offset", true}, {"--mirror-offset", true}, {"--comment", true}}},
        {Command::Delete, "delete", {}},
        {Command::Purge, "purge", {}},
        {Command::ImportWatchlist, "import-watchlist", {{"--tovak", false}}},
        {Command::Upload, "upload", {}},
        {Command::Price, "price", {{"--page", true}, {"--json", false}}},
        {Command::TimeLeft, "time-left", {{"--skew", true}}},
        {Command::Watch, "watch", {{"--json", false}, {"--interval", true}, {"--count", true}}},
        {Command::History,
         "history",
         {{"--json", false}, {"--csv", false}, {"--since", true}, {"--outcome", true}}},
    };
    return grammars;
}

// The name must match exactly, including case; abbreviations are not tried. The result is null for
// an unknown name and otherwise points into the shared table.
const CommandGrammar* FindGrammar(std::string_view name)
{
    for (const CommandGrammar& grammar : Grammars()) {
        if (grammar.name == name)
            return &grammar;
    }
    return nullptr;
}

// Serves both the options before the command and the scan of the arguments behind it, so the two
// places accept the same spellings.
bool IsHelp(std::string_view argument)
{
    return argument == "--help" || argument == "-h";
}

// "-5" is a number, not an option (time-left takes negative times).
bool LooksLikeOption(std::string_view argument)
{
    // An empty text and a lone "-" count as ordinary arguments. "--" does count as an option here;
    // SplitCommandArguments() relies on that to recognise it as the end of the options.
    if (argument.size() < 2 || argument[0] != '-')
        return false;
    // Only the character after the dash is looked at: "-5" is taken as an argument, while "-x5"
    // and "-.5" are taken as options.
    return !(argument[1] >= '0' && argument[1] <= '9');
}

// The invocation part stays at its defaults, so a caller has to look at the error before using it.
// Successful returns carry an empty error.
ParsedCommandLine Fail(std::string error)
{
    ParsedCommandLine parsed;
    parsed.error = std::move(error);
    return parsed;
}

// A text for the service: valid UTF-8, at most as long as the window's field takes, converted.
std::optional<std::string> ServiceText(std::string_view what, const std::string& value,
                                       std::size_t limit, std::string& error)
{
    // Conversion comes before the length check, so the limit counts characters of the 8-bit text
    // and not the bytes typed: "é" is two bytes in UTF-8 but counts as one.
    std::optional<std::string> text = Utf8ToLatin1(value);
    if (!text) {
        error = std::string(what) + " is not valid UTF-8";
        return std::nullopt;
    }
    if (text->size() > limit) {
        error = std::string(what) + " is longer than " + std::to_string(limit) + " characters";
        return std::nullopt;
    }
    return text;
}

// For arguments a command cannot do without, such as ITEM and MAXBID. Option texts go to
// ServiceText() directly, where an empty text is accepted.
std::optional<std::string> NonEmptyServiceText(std::string_view what, const std::string& value,
                                               std::string& error)
{
    if (value.empty()) {
        error = std::string(what) + " is empty";
        return std::nullopt;
    }
    return ServiceText(what, value, kTypedTextLimit, error);
}

// The texts are still as typed, in UTF-8; converting them is left to ReadCommand(). An option name
// includes its dashes and is found in at most one of the two containers, as the table gives it one
// kind and the splitter refuses repeats.
struct CommandArguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values; // options with a value
    std::set<std::string> flags;               // options without one
};

// Reads the arguments from index first on, which is the one after the command word. Options and
// positional arguments may be mixed in any order. On false, error is set and out may be partly
// filled, so it must not be used.
bool SplitCommandArguments(const CommandGrammar& grammar, const std::vector<std::string>& arguments,
                           std::size_t first, CommandArguments& out, std::string& error)
{
    bool optionsEnded = false;
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // This test stands before the one for "--", so a second "--" is an ordinary argument.
        // After the first one, even "--json" or a file name that begins with a dash is positional.
        if (optionsEnded || !LooksLikeOption(argument)) {
            out.positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Without "=", find() gives npos and substr() keeps the whole argument as the name. For
        // "--group=3" equals is 7, the name is "--group" and the value starts at index 8. Only the
        // first "=" divides, so "--comment=a=b" has the value "a=b".
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto found =
            std::find_if(grammar.options.begin(), grammar.options.end(),
                         [&name](const auto& option) { return option.first == name; });
        if (found == grammar.options.end()) {
            error = "unknown option " + name + " for " + std::string(grammar.name);
            return false;
        }
        // Repeats are refused rather than letting the last one win, whichever of the two value
        // forms is used. The general options before the command differ: there a later --config or
        // --user replaces the earlier one.
        if (out.values.count(name) != 0 || out.flags.count(name) != 0) {
            error = name + " is given twice";
            return false;
        }
        if (!found->second) {
            // Without this check "--json=false" would switch JSON on, because a flag counts by its
            // mere presence.
            if (equals != std::string::npos) {
                error = name + " takes no value";
                return false;
            }
            out.flags.insert(name);
            continue;
        }
        // "--comment=" gives an empty value, which is different from the option being absent.
        if (equals != std::string::npos) {
            out.values[name] = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, so "--skew -3" works and a
            // comment may begin with a dash. The increment keeps it from being read again as an
            // argument of its own.
            out.values[name] = arguments[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
    }
    return true;
}

// The texts in names are used only when there are too few arguments. When there are too many, the
// first surplus one is quoted: with count 1 and three arguments given, that is index 1, the
// second.
bool ExpectPositional(const CommandGrammar& grammar, const CommandArguments& arguments,
                      std::size_t count, std::string_view names, std::string& error)
{
    if (arguments.positional.size() == count)
        return true;
    if (arguments.positional.size() > count) {
        error = "unexpected argument \"" + arguments.positional[count] + "\" for " +
                std::string(grammar.name);
    } else {
        error = std::string(grammar.name) + " needs " + std::string(names);
    }
    return false;
}

// out is written only on success, so a caller's default survives a failure. The error quotes the
// text as typed, not a converted form.
bool ReadWhole(std::string_view what, const std::string& text, std::int32_t& out,
               std::string& error)
{
    const std::optional<std::int32_t> value = StrictToInt(text);
    if (!value) {
        error = std::string(what) + " must be a whole number (32 bits), not \"" + text + "\"";
        return false;
    }
    out = *value;
    return true;
}

// A command whose one positional argument is an item id (`expected` names what it takes).
bool ReadItem(const CommandGrammar& grammar, const CommandArguments& arguments,
              std::string_view expected, Invocation& run, std::string& error)
{
    // The count is checked first, which makes the access to index 0 valid. run.itemId is set only
    // once the text has been accepted.
    if (!ExpectPositional(grammar, arguments, 1, expected, error))
        return false;
    const auto item = NonEmptyServiceText("ITEM", arguments.positional[0], error);
    if (!item)
        return false;
    run.itemId = *item;
    return true;
}

// The command's own arguments into the invocation; false with an error when they do not fit.
bool ReadCommand(const CommandGrammar& grammar, const CommandArguments& arguments, Invocation& run,
                 std::string& error)
{
    // A null pointer means the option was not given, which keeps it apart from an empty value. The
    // pointer leads into arguments.values and is good only while that map exists.
    const auto value = [&arguments](const char* name) -> const std::string* {
        const auto found = arguments.values.find(name);
        return found != arguments.values.end() ? &found->second : nullptr;
    };
    // Set for every command before the switch. For a command whose table entry lacks --json the
    // flag cannot be present, since the splitter has already refused it.
    run.json = arguments.flags.count("--json") != 0;
    switch (grammar.command) {
    case Command::List:
    case Command::Settings:
    case Command::Purge:
        return ExpectPositional(grammar, arguments, 0, "", error);
    case Command::ImportWatchlist:
        run.tovakList = arguments.flags.count("--tovak") != 0;
        return ExpectPositional(grammar, arguments, 0, "", error);
    case Command::Delete:
        return ReadItem(grammar, arguments, "ITEM", run, error);
    case Command::Add: {
        // With the count settled at two, both index accesses below are valid. Options are read
        // only after both texts have been accepted.
        if (!ExpectPositional(grammar, arguments, 2, "ITEM and MAXBID", error))
            return false;
        const auto item = NonEmptyServiceText("ITEM", arguments.positional[0], error);
        if (!item)
            return false;
        const auto maxBid = NonEmptyServiceText("MAXBID", arguments.positional[1], error);
        if (!maxBid)
            return false;
        run.itemId = *item;
        run.maxBid = *maxBid;
        if (const std::string* group = value("--group")) {
            if (!ReadWhole("--group", *group, run.group, error))
                return false;
            // ReadWhole() lets through the whole 32-bit range, negative numbers included, so the
            // bounds are checked here: 10 passes, 11 and -1 do not.
            if (run.group < 0 || run.group > kMostGroup) {
                error = "--group must be 0 (not grouped) to " + std::to_string(kMostGroup);
                return false;
            }
        }
        // Pairs each option with the field it fills, so one loop handles the three. An option that
        // was not given leaves its field without a value, while "--offset=" stores an empty text.
        // Only encoding and length are checked here, not whether an offset is a number.
        const std::pair<const char*, std::optional<std::string>*> texts[] = {
            {"--offset", &run.offset},
            {"--mirror-offset", &run.mirrorOffset},
            {"--comment", &run.comment}};
        for (const auto& [name, target] : texts) {
            if (const std::string* given = value(name)) {
                *target = ServiceText(name, *given, kTypedTextLimit, error);
                if (!*target)
                    return false;
            }
        }
        // Keeps the comment in UTF-8 beside the converted one, in which characters beyond U+00FF
        // have become "?". The loop above has already proved it valid UTF-8.
        if (const std::string* comment = value("--comment"))
            run.commentTyped = *comment;
        return true;
    }
    case Command::Upload:
        if (!ExpectPositional(grammar, arguments, 1, "FILE", error))
            return false;
        // The file name keeps its bytes as typed; converting it to 8-bit text could make it name a
        // different file.
        run.file = arguments.positional[0];
        return true;
    case Command::Price:
        // The two forms of the command exclude each other. With --page, run.file names the saved
        // page, pageFile marks that form and itemId is left alone; without it, exactly one ITEM is
        // required.
        if (const std::string* page = value("--page")) {
            run.pageFile = true;
            run.file = *page;
            if (!arguments.positional.empty()) {
                error = "price takes either ITEM or --page FILE, not both";
                return false;
            }
            return true;
        }
        return ReadItem(grammar, arguments, "ITEM or --page FILE", run, error);
    case Command::TimeLeft:
        if (!ExpectPositional(grammar, arguments, 1, "END", error))
            return false;
        // A negative END reaches this point because LooksLikeOption() does not take "-5" for an
        // option.
        if (!ReadWhole("END", arguments.positional[0], run.endTime, error))
            return false;
        if (const std::string* skew = value("--skew"))
            return ReadWhole("--skew", *skew, run.skew, error);
        return true;
    case Command::Watch:
        if (const std::string* interval = value("--interval")) {
            // Read into a local first, so run.interval changes only when the number is also in
            // range. Without the option it keeps its default.
            std::int32_t seconds = 0;
            if (!ReadWhole("--interval", *interval, seconds, error))
                return false;
            if (seconds < kWatchMinInterval || seconds > kWatchMaxInterval) {
                error = "--interval must be " + std::to_string(kWatchMinInterval) + " to " +
                        std::to_string(kWatchMaxInterval) + " seconds";
                return false;
            }
            run.interval = seconds;
        }
        if (const std::string* count = value("--count")) {
            std::int32_t rounds = 0;
            if (!ReadWhole("--count", *count, rounds, error))
                return false;
            // Zero is refused as well as negative numbers; leaving --count out is the way to ask
            // for no particular number of rounds.
            if (rounds < 1) {
                error = "--count must be 1 or more";
                return false;
            }
            run.rounds = rounds;
        }
        // Checked after the options, so a bad --interval is reported before a surplus argument.
        return ExpectPositional(grammar, arguments, 0, "", error);
    case Command::History:
        run.csv = arguments.flags.count("--csv") != 0;
        // The table allows both flags, as it cannot express that they exclude each other, so the
        // conflict is found here.
        if (run.json && run.csv) {
            error = "history takes --json or --csv, not both";
            return false;
        }
        // Both filters are optional values: one left empty means that the option was not given.
        // The parser of each returns nothing for a text it does not accept, which is turned into
        // an error here rather than into a missing filter.
        if (const std::string* since = value("--since")) {
            run.historySince = history::ParseIsoDate(*since);
            if (!run.historySince) {
                error = "--since must be a day as YYYY-MM-DD, not \"" + *since + "\"";
                return false;
            }
        }
        if (const std::string* outcome = value("--outcome")) {
            run.historyOutcome = history::OutcomeFromToken(*outcome);
            if (!run.historyOutcome) {
                error = "--outcome must be one of won, lost, suspicious, group, cancelled, "
                        "deleted, unknown, not \"" +
                        *outcome + "\"";
                return false;
            }
        }
        // ITEM is optional for this command alone. With none the work is done; otherwise
        // ReadItem() checks the count, so a second argument is reported as unexpected.
        if (arguments.positional.empty())
            return true;
        return ReadItem(grammar, arguments, "at most one ITEM", run, error);
    // None has no entry in Grammars(), so a grammar found by name does not lead here; the case
    // completes the switch.
    case Command::None:
        break;
    }
    return false;
}

} // namespace

// Expects the arguments without the program's own name, since the first one is already read as an
// option or the command. The order of the steps matters: help is settled before the login rules
// and the command's arguments, so it can be asked for with an otherwise incomplete command line.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    Invocation run;
    std::size_t i = 0;
    // Stops at the first argument that does not look like an option and leaves i on it; that is
    // the command word. So "list --verbose" fails, as --verbose is then looked up among the
    // options of list.
    for (; i < arguments.size() && LooksLikeOption(arguments[i]); ++i) {
        const std::string& option = arguments[i];
        if (IsHelp(option)) {
            run.help = true;
        } else if (option == "--password-stdin") {
            run.passwordStdin = true;
        } else if (option == "--verbose") {
            run.verbose = true;
        } else if (option == "--config" || option == "--user") {
            // The value has to be a separate argument here: "--config=FILE" matches neither name
            // and is reported as an unknown option.
            if (i + 1 >= arguments.size())
                return Fail(option + " needs a value");
            // Moves i onto the value, and the loop's own increment then steps past it. The value
            // may begin with a dash.
            const std::string& given = arguments[++i];
            if (option == "--config") {
                run.configFile = given;
                continue;
            }
            std::string error;
            // The name is converted like other texts for the service, but against the limit for
            // credentials instead of the one for typed fields.
            run.userName = ServiceText("the user name", given, kCredentialLimit, error);
            if (!run.userName)
                return Fail(error);
            if (run.userName->empty())
                return Fail("the user name is empty");
        } else {
            return Fail("unknown option " + option);
        }
    }
    // Nothing follows the general options. With --help that is a valid request and run.command
    // keeps its default; without it there is nothing to do.
    if (i == arguments.size()) {
        if (run.help)
            return {run, {}};
        return Fail("no command given");
    }

    const CommandGrammar* grammar = FindGrammar(arguments[i]);
    if (grammar == nullptr)
        return Fail("unknown command \"" + arguments[i] + "\"");
    run.command = grammar->command;
    // COMMAND --help describes the command, whatever else stands there.
    for (std::size_t j = i + 1; j < arguments.size() && arguments[j] != "--"; ++j) {
        // The scan ends at "--", so "--help" behind that stays an ordinary argument. It does not
        // know which options take values: "add 1 2 --comment --help" shows the help for add.
        if (IsHelp(arguments[j]))
            run.help = true;
    }
    // Returns before the checks below, so "add --help" works without ITEM, MAXBID or a login, and
    // even beside unknown options.
    if (run.help)
        return {run, {}};

    // history reads the file only: --user names the account and no password is asked for.
    if (run.command == Command::History) {
        // For history this test comes first, so --user alone is accepted there, while
        // --password-stdin is refused with or without --user.
        if (run.passwordStdin)
            return Fail("history needs no password: it reads the history file only");
    } else if (run.userName && !run.passwordStdin) {
        return Fail("--user needs --password-stdin: the password is read from standard input");
    }
    // With the branch above, this makes the two options a pair for commands other than history:
    // both or neither. With history a given --password-stdin has already ended the parsing.
    if (run.passwordStdin && !run.userName)
        return Fail("--password-stdin needs --user NAME");

    // ReadCommand() runs only if the split succeeded, and whichever of the two fails has filled
    // error. Starting at i + 1 leaves out the command word.
    CommandArguments split;
    std::string error;
    if (!SplitCommandArguments(*grammar, arguments, i + 1, split, error) ||
        !ReadCommand(*grammar, split, run, error))
        return Fail(error);
    return {run, {}};
}

// Tells whether the command has to log in. This is kept apart from the parsing, which does not
// demand a login: "list" without --user parses well. The switch names each enumerator and has no
// default, so a compiler that warns about missing cases can point out a new command.
bool NeedsCredentials(Command command)
{
    switch (command) {
    case Command::List:
    case Command::Settings:
    case Command::Add:
    case Command::Delete:
    case Command::Purge:
    case Command::ImportWatchlist:
    case Command::Upload:
    case Command::Watch:
        return true;
    case Command::None:
    case Command::Price:
    case Command::TimeLeft:
    case Command::History:
        break;
    }
    return false;
}

// The reverse of FindGrammar(): from the enumerator to the word typed. The view refers to a
// literal and stays valid; it is empty for None, which has no entry in the table.
std::string_view CommandName(Command command)
{
    for (const CommandGrammar& grammar : Grammars()) {
        if (grammar.command == command)
            return grammar.name;
    }
    return {};
}

// Written by hand and not built from Grammars(), so a changed option has to be changed here and in
// CommandHelp() too. In the raw string a backslash stands for itself, so "\x1b" is printed as four
// characters.
std::string GeneralHelp()
{
    return R"(usage: tovak-cli [--config FILE] [--user NAME --password-stdin] [--verbose] COMMAND [ARGS]

Tovak Zeradad Manager on the command line: for the same inputs and settings it sends the
service exactly the requests the window sends.

Commands:
  list [--json]               the user settings, then every snipe as the window lists it
  settings [--json]           the five user settings
  add ITEM MAXBID [--group N] [--offset S] [--mirror-offset S] [--comment TEXT]
                              the user settings, then add a snipe
  delete ITEM                 delete the snipe of an item
  purge                       purge the completed snipes
  import-watchlist [--tovak]  import the eBay watchlist (--tovak: the Tovak list)
  upload FILE                 upload a backup CSV file
  price ITEM [--json]         read an item's price from its auction page
  price --page FILE [--json]  read the price from a saved item page
  time-left END [--skew S]    the time left until END, on a clock S seconds behind
  watch [--json] [--interval S] [--count N]
                              list and read prices every S seconds, printing what happened
                              (outbid, ending soon while outbid, finished) as it happens
  history [--json | --csv] [--since YYYY-MM-DD] [--outcome TOKEN] [ITEM]
                              the finished snipes kept in the history file, with their
                              outcome and its reason (no password needed)

Options:
  --config FILE     the endpoints file: where the service and the auction site are
  --user NAME       log in as NAME instead of with tovak.ini in the working directory
                    (history: the account whose history is shown)
  --password-stdin  with --user: the password is the first line of standard input
  --verbose         the status texts the window would show, one a line on standard error
  --help            this text; COMMAND --help describes one command

Credentials come from tovak.ini in the working directory, as the window reads them, unless
--user is given; a password is never an argument. Arguments and standard input are UTF-8 and
become 8-bit text as typed text does in the window: a character beyond U+00FF becomes "?".
Output is UTF-8. Control characters in texts from the service are shown as escapes such as
\x1b, in tables and messages alike.

Exit codes:
  0  success
  1  the service refused; the window's message is on standard error
  2  usage or bad input
  3  a network or TLS failure
)";
}

// Limits are spelled out in these texts, such as 10 for --group, so a change to kMostGroup has to
// be repeated here. The texts for list, settings and history also name the output's keys, which
// have to agree with the code that writes them.
std::string CommandHelp(Command command)
{
    switch (command) {
    case Command::List:
        return R"(usage: tovak-cli [OPTIONS] list [--json]

Retrieves the user settings, then lists every snipe as the window does: the service clock and
its skew, the main and the mirror server, the merge, groups, offsets, statuses and, when the
settings enable them, comments.

Prints a table, or with --json one JSON array of objects with the keys itemId, title, group,
highBid, maxBid, offset, timeToEnd, statusMain, statusMirror, comment (only when comments are
enabled), endTime, mainOffset and mirrorOffset. The texts are the grid's texts; endTime
(seconds since 1970 on the service clock), mainOffset and mirrorOffset are numbers, and
mirrorOffset is null when no mirror record was read.
)";
    case Command::Settings:
        return R"(usage: tovak-cli [OPTIONS] settings [--json]

Retrieves the five user settings: auctionHost, defaultOffsetMain, defaultOffsetMirror,
commentsEnabled and mirrorEnabled. Prints "key: value" lines, or with --json one JSON object
with those keys (the two flags as true or false). An auction host that is no plain host name
is not taken; the start value is shown instead, as in the window.
)";
    case Command::Add:
        return R"(usage: tovak-cli [OPTIONS] add ITEM MAXBID [--group N] [--offset S]
                                  [--mirror-offset S] [--comment TEXT]

Retrieves the user settings, which shape the request, then adds a snipe as the window's Add
button does. ITEM is the item number, or the item's http(s) link as copied from the auction
site (its number is sent; a short link is refused: paste the full link). Options:
  --group N          0 (not grouped, the default) to 10
  --offset S         the main server's bid offset; with the mirror service one of
                     3, 6, 8, 10, 12, 15 (default: the user's main offset), without it only 6
  --mirror-offset S  the mirror server's offset, one of the six (default: the user's mirror
                     offset); only with the mirror service (without it 6 is sent)
  --comment TEXT     only when comments are enabled for the user
Prints nothing on success; the list is not fetched again (use list).
)";
    case Command::Delete:
        return R"(usage: tovak-cli [OPTIONS] delete ITEM

Deletes the snipe of the item ITEM, as the window's Delete button does.
)";
    case Command::Purge:
        return R"(usage: tovak-cli [OPTIONS] purge

Purges the completed snipes, as Tools > Purge Completed Auctions does.
)";
    case Command::ImportWatchlist:
        return R"(usage: tovak-cli [OPTIONS] import-watchlist [--tovak]

Asks the service to import the eBay watchlist, or with --tovak the Tovak watchlist, as the
two Tools menu commands do.
)";
    case Command::Upload:
        return R"(usage: tovak-cli [OPTIONS] upload FILE

Uploads the backup CSV file FILE as the upload tool does: its text as text mode reads it
(CR LF becomes LF), which must stay below 64000 bytes; an answer without "STATUS OK" is posted
again after pauses of 1, 2, 4 and 8 seconds, then reported as a refusal.
)";
    case Command::Price:
        return R"(usage: tovak-cli [OPTIONS] price ITEM [--json]
       tovak-cli [OPTIONS] price --page FILE [--json]

Reads an item's current price as the price refresh does for one row: the item's page from the
auction site (up to four requests, the same headers and the same error texts), or with --page
a saved page (its bytes up to the first zero byte, unconverted; at most 16 MiB).

Prints the outcome (PriceFound, LabelNotFound or PositionNotFound), the price text and whether
the page says the item is not available in the US; with --json one object
{"outcome": ..., "price": ..., "usUnavailable": ...}. For ITEM, usUnavailable tells whether
the first page said so (the price then comes from the German page).
)";
    case Command::TimeLeft:
        return R"(usage: tovak-cli [OPTIONS] time-left END [--skew S]

Prints the time left until END (whole seconds since 1970 on the service clock) as the grid's
Time To End column shows it, with the service clock S seconds behind the local clock
(ClockSkew; default 0).
)";
    case Command::Watch:
        return R"(usage: tovak-cli [OPTIONS] watch [--json] [--interval S] [--count N]

Retrieves the user settings, then every S seconds (default 60, at least 10) lists the snipes and
reads their prices as the window's refresh does, and prints what happened since the round
before, one line per event, as the window's notifications tell it:
  summary          the first round: how many snipes are outbid already (only when some are)
  outbid           a scheduled snipe's high bid went over its maximum bid (once for each
                   maximum bid)
  ending-soon      an outbid snipe's time left went under 10 minutes (once per snipe)
  finished         the main server's status left SCHEDULED (WON, OUTBID, ENDED, ...)
  mirror-finished  the same on the mirror server
A line reads "AT EVENT ITEM TITLE: WHAT", AT being the local time in UTC (ISO 8601). With
--json each line is one JSON object with the keys event, itemId, title, highBid, maxBid,
timeToEnd, status and at (a summary also has count and names the count in title).

It runs until SIGINT or SIGTERM, which end it at once with exit code 0, or for N rounds
(--count N) and then ends with 0. A failure of the first round ends it with the exit code the
list command would give; a later round that fails is reported on standard error and the next
round follows.
)";
    case Command::History:
        return R"(usage: tovak-cli [--user NAME] history [--json | --csv] [--since YYYY-MM-DD]
                                  [--outcome TOKEN] [ITEM]

Prints the finished snipes kept in the history file ($XDG_DATA_HOME/tovak-manager/
history.sqlite) by their end time, one line each: the end (UTC), the outcome, the item, its
title and the reason. It reads the file only: no password, no request to the service.
The account is NAME given with --user, else the user of tovak.ini in the working directory,
else every account (the lines then name the user).

  --json             one JSON object per line with itemId, title, outcome, reason,
                     finalPrice, maxBid, saved (amounts as texts such as "6.00", or null),
                     currency (or null), ended (ISO 8601, UTC), user and events (the
                     timeline: objects with at, kind and detail)
  --csv              the same columns without events, after a header line
  --since DAY        only snipes that ended on or after DAY (UTC)
  --outcome TOKEN    only this outcome: won, lost, suspicious (not won although the final
                     price was not above the max bid), group, cancelled, deleted, unknown
  ITEM               only this item

Exit code 0 also when no history has been kept yet (a note says so on standard error); 1 when
the file cannot be read (the message says why).
)";
    // Without a command the general help is returned, so a caller can pass on the command of any
    // help request without testing it first.
    case Command::None:
        break;
    }
    return GeneralHelp();
}

} // namespace tzm::cli
