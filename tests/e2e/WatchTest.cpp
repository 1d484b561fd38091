// tovak-cli watch against tovak-sandbox: the events of successive rounds as JSON lines and as
// text, a failed round in between, signals, and the failures that stop it.

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "EventData.h"
#include "SandboxProcess.h"
#include "SandboxSuite.h"

using namespace std::chrono_literals;
using tzm::test::ChildProcess;
using tzm::test::SandboxProcess;

namespace
{

// Only text closed by a line feed counts: "a\nb" gives the single line "a", so a line the program
// has begun but not finished is dropped. A blank line comes back as an empty string.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The pattern may match anywhere in the text, so the callers put ^ and $ around it to test the
// whole string.
bool Matches(const QString& pattern, const QString& text)
{
    return QRegularExpression(pattern).match(text).hasMatch();
}

// The sandbox is reached from static members too, so it belongs to no single test object. Faults
// and prices set by one test would otherwise be seen by the next, which is why SetUp resets it.
class WatchTest : public tzm::test::SandboxSuite<WatchTest>
{
public:
    static tzm::test::SandboxData SuiteData() { return {tzm::test::kEventData}; }

protected:
    void SetUp() override { sandbox().Reset(); }

    // The program's own options come first and the subcommand with its arguments last. Since
    // --password-stdin is among them, a run needs Password() as its options, or it gets no
    // password line to read.
    static std::vector<std::string> Command(const std::vector<std::string>& arguments,
                                            const char* user = tzm::test::kEventUser)
    {
        std::vector<std::string> command = {TZM_CLI_PATH, "--config", sandbox().configFile(),
                                            "--user",     user,       "--password-stdin"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
    // The password travels as one line on the child's standard input, closed by a line feed, to go
    // with --password-stdin in Command().
    static tzm::test::ChildOptions Password(const char* password = tzm::test::kEventPassword)
    {
        tzm::test::ChildOptions options;
        options.input = std::string(password) + "\n";
        return options;
    }

    // Polls the running program's output until it holds the text.
    static bool WaitForOutput(const ChildProcess& child, const std::string& text,
                              std::chrono::seconds deadline = 60s)
    {
        // The steady clock does not jump when the system time is set, so the deadline keeps its
        // length.
        const auto end = std::chrono::steady_clock::now() + deadline;
        // The whole output is searched each time, so text printed before the call counts as well.
        // A program that ends without printing it still costs the full deadline.
        while (child.Output().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Counts targets, not occurrences: a target that holds the piece twice adds one.
    static int Count(const std::vector<std::string>& targets, const std::string& piece)
    {
        int n = 0;
        for (const auto& target : targets)
            n += target.find(piece) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST_F(WatchTest, PrintsEachRoundsEventsAsJsonLinesAcrossAFailedRound)
{
    // Ten seconds is the shortest interval the program takes (9 is refused further down), so three
    // rounds need about 20 seconds of waiting, well within the 90 allowed below.
    ChildProcess watch(Command({"watch", "--json", "--interval", "10", "--count", "3"}),
                       Password());
    ASSERT_TRUE(watch.Started());
    // The first round must be over before the fault is set. A failure in the first round ends the
    // program, while a later one is only reported.
    ASSERT_TRUE(WaitForOutput(watch, "\"event\":\"summary\"")) << watch.Output();

    // The second round's listing fails; the third sees what happened meanwhile.
    sandbox().Fault("listmain", "status500");
    sandbox().SetPrice("1101", "1450.00");
    sandbox().EndAuction("1102");
    // 595 seconds are 9 min 55 s. The third round comes up to about 20 seconds later and reads
    // some 9 min 35 s, so the "9 m" expected below holds with time to spare.
    sandbox().EndAuction("1103", 595);
    ASSERT_EQ(watch.Wait(90s), 0) << watch.Output();

    std::vector<QJsonObject> events;
    std::vector<std::string> messages;
    for (const std::string& line : Lines(watch.Output())) {
        // Events and messages arrive mixed in the one output. An event is a JSON object on a line
        // of its own, so the opening brace tells them apart.
        if (line.rfind("{", 0) == 0)
            events.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        else
            messages.push_back(line);
    }
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "tovak-cli: round 2 failed; the next one follows in 10 seconds");

    ASSERT_EQ(events.size(), 5u) << watch.Output();
    // The index is not checked here; the fatal size check just above is what makes 0 to 4 valid.
    const auto is = [&](std::size_t i, const char* event, const char* item) {
        return events[i]["event"].toString() == QLatin1String(event) &&
               events[i]["itemId"].toString() == QLatin1String(item);
    };
    // A summary belongs to no single item, so its itemId is an empty string; the key is still
    // there, as the loop below requires.
    EXPECT_TRUE(is(0, "summary", ""));
    EXPECT_EQ(events[0]["title"].toString(), QStringLiteral("1 snipe outbid"));
    EXPECT_EQ(events[0]["count"].toInt(), 1);
    // The third round's, in the listing's order (by end).
    EXPECT_TRUE(is(1, "finished", "1102"));
    EXPECT_TRUE(is(2, "mirror-finished", "1102"));
    EXPECT_TRUE(is(3, "ending-soon", "1103"));
    EXPECT_TRUE(is(4, "outbid", "1101"));

    for (const QJsonObject& event : events) {
        // A missing key reads as undefined, which is no string either, so this checks presence and
        // type together. Prices are strings as well; the summary's count is read as a number.
        for (const char* key :
             {"event", "itemId", "title", "highBid", "maxBid", "timeToEnd", "status", "at"})
            EXPECT_TRUE(event[key].isString()) << key;
        EXPECT_TRUE(Matches(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"),
                            event["at"].toString()));
    }
    EXPECT_EQ(events[1]["title"].toString(), QStringLiteral("Brass sextant"));
    EXPECT_EQ(events[1]["status"].toString(), QStringLiteral("WON"));
    EXPECT_EQ(events[1]["timeToEnd"].toString(), QStringLiteral("ENDED"));
    EXPECT_EQ(events[1]["highBid"].toString(), QStringLiteral("60.00"));
    EXPECT_EQ(events[1]["maxBid"].toString(), QStringLiteral("100.00"));
    EXPECT_EQ(events[2]["status"].toString(), QStringLiteral("WON"));
    EXPECT_EQ(events[3]["status"].toString(), QStringLiteral("SCHEDULED"));
    EXPECT_TRUE(Matches(QStringLiteral("^9 m, \\d+ s$"), events[3]["timeToEnd"].toString()));
    // The markup characters must come out as they are, not as entities such as &lt;.
    EXPECT_EQ(events[4]["title"].toString(), QStringLiteral("Leica M6 <classic> & case"));
    // The price pass of the round read the page's price over the listing's.
    EXPECT_EQ(events[4]["highBid"].toString(), QStringLiteral("1,450.00"));
    // The two amounts keep different notations: highBid has the page's thousands separator, maxBid
    // has none. The new price of 1,450.00 lies above the bid of 1200.00, hence the outbid event.
    EXPECT_EQ(events[4]["maxBid"].toString(), QStringLiteral("1200.00"));
    EXPECT_EQ(events[4]["status"].toString(), QStringLiteral("SCHEDULED"));
    EXPECT_TRUE(
        Matches(QStringLiteral("^1 h, 5\\d m, \\d+ s$"), events[4]["timeToEnd"].toString()));

    // The settings once, then one listing a round: nothing beyond what the window sends.
    const auto targets = tzm::test::ServiceTargets(sandbox());
    EXPECT_EQ(Count(targets, "getsettings="), 1);
    // The failed request counts too: one listing for each of rounds 1, 2 and 3, so the failure was
    // not followed by an extra attempt.
    EXPECT_EQ(Count(targets, "listsnipesmain="), 3);
}

TEST_F(WatchTest, PrintsALineOfTextPerEvent)
{
    const auto run = tzm::test::RunToExit(Command({"watch", "--count", "1"}), Password());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The closing line feed is part of the pattern, so an unfinished line does not pass.
    EXPECT_TRUE(
        Matches(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ summary 1 snipe "
                               "outbid: Omega Speedmaster\n$"),
                QString::fromStdString(run.output)))
        << run.output;
    EXPECT_EQ(run.errors, "");
}

TEST_F(WatchTest, SignalsEndItAtOnceWithSuccess)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        // The next round is ten minutes away, so an end within the 5 seconds below comes from the
        // signal and not from the schedule.
        ChildProcess watch(Command({"watch", "--interval", "600"}), Password());
        // Once the summary is out, the first round has printed its result and the signal meets a
        // program that is already watching.
        ASSERT_TRUE(WaitForOutput(watch, " summary ")) << watch.Output();
        EXPECT_EQ(watch.Stop(signal, 5s), 0) << "signal " << signal << ": " << watch.Output();
    }

    // Also in the middle of a listing that does not answer, without a word.
    sandbox().ClearLog();
    sandbox().Fault("listmain", "stall");
    ChildProcess stalled(Command({"watch"}), Password());
    // Waits until the request has reached the service, so the signal lands while the answer is
    // outstanding. The log had to be cleared first: the listings of the two runs above would
    // satisfy this at once.
    ASSERT_TRUE(sandbox().WaitForLog(
        [](const auto& log) {
            for (const auto& entry : log) {
                if (entry.target.find("listsnipesmain=") != std::string::npos)
                    return true;
            }
            return false;
        },
        30s));
    EXPECT_EQ(stalled.Stop(SIGTERM, 5s), 0);
    EXPECT_EQ(stalled.Output(), "");
    sandbox().Reset();
}

TEST_F(WatchTest, FailuresOfTheFirstRoundEndItAsListWould)
{
    using tzm::test::RunToExit;
    // The list command sets the measure: watch must give the same exit code and, for a wrong
    // password, the same error text.
    const auto listWrong = RunToExit(Command({"list"}), Password("wrong"));
    const auto watchWrong = RunToExit(Command({"watch", "--count", "1"}), Password("wrong"));
    EXPECT_EQ(listWrong.exitCode, 1);
    EXPECT_EQ(watchWrong.exitCode, listWrong.exitCode) << watchWrong.errors;
    EXPECT_EQ(watchWrong.errors, listWrong.errors);

    sandbox().Fault("listmain", "status500");
    const auto listFailed = RunToExit(Command({"list"}), Password());
    // Set again because the fault serves one listing and the list run has used it up, just as the
    // third round in the first test succeeds after the failed second.
    sandbox().Fault("listmain", "status500");
    const auto watchFailed = RunToExit(Command({"watch", "--count", "1"}), Password());
    EXPECT_NE(listFailed.exitCode, 0);
    EXPECT_EQ(watchFailed.exitCode, listFailed.exitCode) << watchFailed.errors;
    EXPECT_EQ(watchFailed.output, "");

    // Wrong usage ends with 2, apart from the 1 of a refused login. The numbers sit just outside
    // the range: 9 is one below the least interval, 86401 a day and one second.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"watch", "--interval", "9"},
                                               {"watch", "--interval", "86401"},
                                               {"watch", "--interval", "ten"},
                                               {"watch", "--count", "0"},
                                               {"watch", "--count"},
                                               {"watch", "now"},
                                               {"watch", "--page", "x"}}) {
        const auto run = RunToExit(Command(arguments), Password());
        EXPECT_EQ(run.exitCode, 2) << arguments.back();
        EXPECT_NE(run.errors.find("tovak-cli: "), std::string::npos) << arguments.back();
    }
}

TEST_F(WatchTest, ReadsPricesWithTheWindowsRoundAndSaysSoWhenVerbose)
{
    // The first snipe's pages all fail: the round says so as the window's status panel does,
    // goes on with the next row, and ends as the window's pass ends.
    sandbox().Fault("page-us", "status500", 1);
    sandbox().Fault("page-motors", "status500", 1);
    sandbox().Fault("page-de", "status500", 1);
    auto command = Command({"watch", "--count", "1"});
    // Goes in right after the program's path, so it stands among the program's options, ahead of
    // the subcommand.
    command.insert(command.begin() + 1, "--verbose");
    const auto run = tzm::test::RunToExit(command, Password());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<std::string> lines = Lines(run.errors);
    // A line that is not found gives lines.size(), so "less than size" means present. That check
    // comes first, as the comparisons after it count from this position.
    const auto at = [&lines](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    };
    const auto size = static_cast<std::ptrdiff_t>(lines.size());
    EXPECT_LT(at("Refreshing price for item 1101..."), size) << run.errors;
    // Neighbouring positions show that nothing was printed between the two lines.
    EXPECT_EQ(at("Error 281 for 1101..."), at("Refreshing price for item 1101...") + 1)
        << run.errors;
    EXPECT_EQ(at("Refreshing price for item 1102..."), at("Error 281 for 1101...") + 1)
        << run.errors;
    EXPECT_EQ(at("Done refreshing prices."), size - 1) << run.errors;
}

TEST_F(WatchTest, HelpDescribesIt)
{
    // Run without Command(): help needs neither a configuration, a user nor a password.
    const auto general = tzm::test::RunToExit({TZM_CLI_PATH, "--help"});
    EXPECT_EQ(general.exitCode, 0);
    // The line feed in the text shows that the usage line ends there, with no further option.
    EXPECT_NE(general.output.find("  watch [--json] [--interval S] [--count N]\n"),
              std::string::npos);
    const auto command = tzm::test::RunToExit({TZM_CLI_PATH, "watch", "--help"});
    EXPECT_EQ(command.exitCode, 0);
    for (const char* piece :
         {"usage: tovak-cli [OPTIONS] watch [--json] [--interval S] [--count N]",
          "(default 60, at least 10)", "mirror-finished", "SIGINT or SIGTERM",
          "timeToEnd, status and at"})
        EXPECT_NE(command.output.find(piece), std::string::npos) << piece;
}

} // namespace
