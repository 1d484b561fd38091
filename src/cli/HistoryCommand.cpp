/*
 * Turns finished snipes from the history store into text, JSON lines or CSV and writes the result
 * to the given stream in one piece. RunHistory builds a query from the invocation, asks the store
 * once and hands the rows to one of three formatters, which share no state and only build strings.
 * Their texts come in as Latin-1 and leave as UTF-8: the JSON path converts byte by byte, the
 * other two go through ShownUtf8. Status messages go to the error stream, so the output stream
 * carries nothing but data.
 */
#include "cli/HistoryCommand.h"

#include <cerrno>
#include <optional>

#include <unistd.h>

#include "cli/CliText.h"
#include "cli/ExitCode.h"
#include "service/CredentialsStore.h"
#include "service/FormEncoding.h"

namespace tzm::cli
{
namespace
{

using history::CentsText;
using history::FinishedSnipe;

// An absent amount is a bare null and a present one a quoted string, so a reader can tell a
// missing amount from zero.
std::string JsonAmount(const std::optional<std::int64_t>& cents)
{
    return cents ? "\"" + CentsText(*cents) + "\"" : std::string("null");
}

// Quotes a field only when it holds a comma or a quote, and doubles inner quotes: a,"b" becomes
// "a,""b""". Line breaks are not looked for, so text must pass through Shown first.
std::string CsvField(const std::string& utf8)
{
    if (utf8.find_first_of(",\"") == std::string::npos)
        return utf8;
    std::string quoted = "\"";
    for (const char c : utf8) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Shown(const std::string& latin1)
{
    return ShownUtf8(latin1, LineBreaks::Escape);
}

// The account whose history is shown: --user, else the one of tovak.ini, else every account.
std::optional<std::string> AccountOf(const Invocation& run)
{
    if (run.userName)
        return run.userName;
    const CredentialsLoad load = LoadCredentialsFile();
    // An empty stored user name counts as no account. The stored name is form-encoded, so it is
    // decoded to the plain form that --user gives.
    if (load.opened && load.loaded && !load.loaded->encodedUserName.empty())
        return FormDecode(load.loaded->encodedUserName);
    return std::nullopt;
}

} // namespace

std::string JsonStringOf(const std::string& latin1)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : latin1) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass the test for
        // control characters below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else if (byte < 0x80) {
            out += c;
        } else {
            // Latin-1 needs at most two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29
            // = 0xA9.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out + "\"";
}

std::string HistoryText(const std::vector<FinishedSnipe>& snipes, bool withUser)
{
    std::string out;
    for (const FinishedSnipe& snipe : snipes) {
        out += history::IsoUtc(snipe.state.endTime) + "  ";
        if (withUser)
            out += Shown(snipe.user) + "  ";
        out += std::string(history::OutcomeToken(snipe.decision.outcome)) + "  " +
               Shown(snipe.state.itemId) + "  " + Shown(snipe.state.title) + ": " +
               Shown(snipe.decision.reason) + "\n";
    }
    return out;
}

std::string HistoryJsonLines(const std::vector<FinishedSnipe>& snipes)
{
    std::string out;
    for (const FinishedSnipe& snipe : snipes) {
        const history::OutcomeDecision& d = snipe.decision;
        out += "{\"itemId\":" + JsonStringOf(snipe.state.itemId) +
               ",\"title\":" + JsonStringOf(snipe.state.title) + ",\"outcome\":\"" +
               std::string(history::OutcomeToken(d.outcome)) +
               "\",\"reason\":" + JsonStringOf(d.reason) +
               ",\"finalPrice\":" + JsonAmount(d.finalCents) +
               ",\"maxBid\":" + JsonAmount(d.maxCents) + ",\"saved\":" + JsonAmount(d.savedCents) +
               ",\"currency\":" + (d.currency ? JsonStringOf(*d.currency) : "null") +
               ",\"ended\":\"" + history::IsoUtc(snipe.state.endTime) +
               "\",\"user\":" + JsonStringOf(snipe.user) + ",\"events\":[";
        for (std::size_t i = 0; i < snipe.events.size(); ++i) {
            const history::TimelineEvent& event = snipe.events[i];
            out += (i > 0 ? ",{\"at\":\"" : "{\"at\":\"") + history::IsoUtc(event.at) +
                   "\",\"kind\":\"" + std::string(history::EventToken(event.kind)) +
                   "\",\"detail\":" + JsonStringOf(event.detail) + "}";
        }
        out += "]}\n";
    }
    return out;
}

std::string HistoryCsv(const std::vector<FinishedSnipe>& snipes)
{
    // The column order here must match the order in which the loop below appends the fields.
    std::string out = "itemId,title,outcome,reason,finalPrice,maxBid,saved,currency,ended,user\n";
    // A missing amount leaves its field empty, so the row keeps its ten columns.
    const auto amount = [](const std::optional<std::int64_t>& cents) {
        return cents ? CentsText(*cents) : std::string();
    };
    for (const FinishedSnipe& snipe : snipes) {
        const history::OutcomeDecision& d = snipe.decision;
        out += CsvField(Shown(snipe.state.itemId)) + "," + CsvField(Shown(snipe.state.title)) +
               "," + std::string(history::OutcomeToken(d.outcome)) + "," +
               CsvField(Shown(d.reason)) + "," + amount(d.finalCents) + "," + amount(d.maxCents) +
               "," + amount(d.savedCents) + "," +
               (d.currency ? CsvField(Shown(*d.currency)) : std::string()) + "," +
               history::IsoUtc(snipe.state.endTime) + "," + CsvField(Shown(snipe.user)) + "\n";
    }
    return out;
}

int RunHistory(const Invocation& run, std::FILE* out, std::FILE* err)
{
    const auto say = [err](const std::string& utf8) {
        const std::string line = "tovak-cli: " + VisibleUtf8(utf8) + "\n";
        std::fwrite(line.data(), 1, line.size(), err);
    };
    const std::string path = history::DefaultHistoryPath();
    // Only a file that does not exist counts as an empty history and a success. Another access
    // error, or an empty path, goes on to the store, which reports it through its notice. errno is
    // read right after access, before another call can change it.
    if (!path.empty() && access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        say("no history has been kept yet (" + path + " does not exist)");
        if (run.csv) {
            const std::string header = HistoryCsv({});
            std::fwrite(header.data(), 1, header.size(), out);
        }
        return kExitSuccess;
    }
    history::HistoryStore store(path, history::HistoryStore::Mode::ReadOnly);
    const std::string notice = store.TakeNotice();
    if (!store.available()) {
        say(notice);
        return kExitRefused;
    }
    history::HistoryQuery query;
    query.user = AccountOf(run);
    query.endedFrom = run.historySince;
    query.outcome = run.historyOutcome;
    if (!run.itemId.empty())
        query.itemId = run.itemId;
    // Only the JSON form prints events, so the other forms do not ask for them.
    query.withEvents = run.json;
    const std::vector<FinishedSnipe> snipes = store.Finished(query);
    const bool everyAccount = !query.user.has_value();
    // JSON wins if both flags are set. The text form names the account only when no single user
    // was chosen.
    const std::string text = run.json  ? HistoryJsonLines(snipes)
                             : run.csv ? HistoryCsv(snipes)
                                       : HistoryText(snipes, everyAccount);
    std::fwrite(text.data(), 1, text.size(), out);
    return kExitSuccess;
}

} // namespace tzm::cli
