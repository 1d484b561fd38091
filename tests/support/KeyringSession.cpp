/*
 * Brings up a dbus-daemon and a gnome-keyring-daemon inside one temporary folder and drives them
 * through the command line programs dbus-send and secret-tool. The constructor writes the bus
 * configuration, starts the bus, polls until it answers and only then starts the keyring, which
 * needs the bus to be reached. The child programs, apart from the bus itself, get the variables
 * from Environment(), so the address and folders set in the constructor decide which keyring they
 * meet. A failed step leaves its reason in m_problem.
 */
#include "KeyringSession.h"

#include <QDir>
#include <QtGlobal>

#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "TestFiles.h"

namespace tzm::test
{
namespace
{

using Clock = std::chrono::steady_clock;

// Given to the daemon at unlock and handed to tests by Password(), so a password typed at a prompt
// matches the login collection.
constexpr const char* kPassword = "keyring test password";
constexpr const char* kLoginCollection = "/org/freedesktop/secrets/collection/login";

// The program's path from PATH (posix_spawn does not search it).
std::string FindProgram(const std::string& name)
{
    // Empty PATH entries are skipped. With "/usr/bin:/bin" the first pass tries the text before
    // the colon at 8, the second starts at 9 and takes end as 13, and start then becomes 14, past
    // the size, which ends the loop.
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    // This path is not checked, so a program that is not installed shows up only when the caller
    // tries to run it.
    return "/usr/bin/" + name;
}

// Polls until the condition holds or the deadline passes.
template <typename Condition> bool PollUntil(Condition condition, std::chrono::seconds deadline)
{
    // The condition is tested before the clock, so it runs at least once. A slow condition is not
    // interrupted and can overrun the deadline.
    const auto end = Clock::now() + deadline;
    while (true) {
        if (condition())
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

KeyringSession::KeyringSession()
{
    // qgetenv gives an empty result both for an unset and for an empty variable, so this flag
    // tells the destructor whether to restore or to unset.
    m_hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    m_oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS").toStdString();
    if (!m_dir.isValid()) {
        m_problem = "no temporary folder";
        return;
    }
    const std::string dir = m_dir.path().toStdString();
    for (const char* sub : {"/data", "/runtime", "/home", "/control"})
        ::mkdir((dir + sub).c_str(), 0700);
    // A session bus of its own: nothing is started on demand, so a keyring that was stopped
    // stays away and no desktop prompter appears.
    const std::string config = dir + "/bus.conf";
    m_address = "unix:path=" + dir + "/bus";
    std::string text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n<busconfig>\n  <type>session</type>\n";
    text += "  <listen>" + m_address + "</listen>\n  <auth>EXTERNAL</auth>\n";
    text += "  <servicedir>" + dir + "/services</servicedir>\n";
    text += "  <policy context=\"default\">\n    <allow send_destination=\"*\" "
            "eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
            "  </policy>\n</busconfig>\n";
    WriteFile(config, text);
    ::mkdir((dir + "/services").c_str(), 0700);
    // --nofork keeps the daemon as the direct child, so that stopping the child stops the bus.
    m_bus = std::make_unique<ChildProcess>(std::vector<std::string>{
        FindProgram("dbus-daemon"), "--config-file=" + config, "--nofork", "--nopidfile"});
    if (!m_bus->Started()) {
        m_problem = "dbus-daemon did not start (install dbus-daemon)";
        return;
    }
    // A running process may not have its socket yet. GetId is answered by the bus itself, so it
    // works before any service has joined.
    const bool busUp = PollUntil(
        [this] {
            return BusCall({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.GetId"})
                       .exitCode == 0;
        },
        std::chrono::seconds(20));
    if (!busUp) {
        m_problem = "the session bus did not answer: " + m_bus->Output();
        return;
    }
    // Set only once the bus answers. The polling above did not depend on it, because BusCall
    // passes the address in the child's own environment.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(m_address));
    m_started = StartKeyring();
}

// The keyring stops first, while its bus is still there. Both steps cope with a constructor that
// returned early and left the pointers null.
KeyringSession::~KeyringSession()
{
    StopKeyring();
    if (m_bus)
        m_bus->Stop(SIGTERM);
    if (m_hadAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(m_oldAddress));
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

const char* KeyringSession::Password()
{
    return kPassword;
}

std::vector<std::string> KeyringSession::Environment() const
{
    const std::string dir = m_dir.path().toStdString();
    // The keyring daemon keeps its files in "keyrings" below XDG_DATA_HOME, the folder that
    // Start::Empty removes.
    return {"DBUS_SESSION_BUS_ADDRESS=" + m_address,    "XDG_DATA_HOME=" + dir + "/data",
            "XDG_RUNTIME_DIR=" + dir + "/runtime",      "HOME=" + dir + "/home",
            "XDG_CONFIG_HOME=" + dir + "/home/.config", "XDG_CACHE_HOME=" + dir + "/home/.cache"};
}

ChildRun KeyringSession::BusCall(const std::vector<std::string>& arguments) const
{
    // With --print-reply dbus-send waits for the answer and exits non-zero on an error reply, so
    // callers can judge a call by its exit code.
    std::vector<std::string> command{FindProgram("dbus-send"), "--session", "--print-reply",
                                     "--type=method_call"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildOptions options;
    options.environment = Environment();
    return RunToExit(command, options, std::chrono::seconds(30));
}

bool KeyringSession::StartKeyring(Start start)
{
    // The old daemon must be gone before its files are removed and before a new one asks for the
    // same bus name.
    StopKeyring();
    if (start == Start::Empty)
        QDir(m_dir.path() + "/data/keyrings").removeRecursively();
    ChildOptions options;
    options.environment = Environment();
    std::vector<std::string> command{
        FindProgram("gnome-keyring-daemon"), "--foreground", "--components=secrets",
        "--control-directory=" + m_dir.path().toStdString() + "/control"};
    // --unlock also creates the login collection when there is none, which is how the first start
    // in the fresh folder gets one.
    if (start == Start::Unlocked) {
        command.push_back("--unlock");
        options.input = kPassword; // --unlock reads the login password from standard input
    }
    // Kept in m_keyring even when a check below fails, so its output stays readable through
    // DaemonOutput().
    m_keyring = std::make_unique<ChildProcess>(command, options);
    if (!m_keyring->Started()) {
        m_problem = "gnome-keyring-daemon did not start (install gnome-keyring)";
        return false;
    }
    // Locked also waits for the login collection, so it needs one on disk from an earlier start;
    // without it the wait runs to its deadline and fails.
    if (!WaitForKeyring(start != Start::Empty)) {
        m_problem = "the keyring did not answer: " + m_keyring->Output();
        return false;
    }
    return true;
}

bool KeyringSession::WaitForKeyring(bool loginCollection)
{
    // Up once the default alias names the login collection (or, without one, once it answers).
    return PollUntil(
        [this, loginCollection] {
            // An alias that names nothing is answered with the path "/" and no error. Exit code 0
            // therefore proves only that the service is up, and the login path has to be looked
            // for in the output.
            const ChildRun run =
                BusCall({"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                         "org.freedesktop.Secret.Service.ReadAlias", "string:default"});
            return run.exitCode == 0 &&
                   (!loginCollection || run.output.find(kLoginCollection) != std::string::npos);
        },
        std::chrono::seconds(20));
}

void KeyringSession::StopKeyring()
{
    if (m_keyring)
        m_keyring->Stop(SIGTERM);
    // Dropping the object also drops its output, so DaemonOutput() is empty until the next start.
    m_keyring.reset();
}

bool KeyringSession::Lock()
{
    // True means that the call was answered without an error; the list of locked objects in the
    // reply is not examined.
    return BusCall({"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                    "org.freedesktop.Secret.Service.Lock",
                    std::string("array:objpath:") + kLoginCollection})
               .exitCode == 0;
}

ChildRun KeyringSession::SecretTool(const std::vector<std::string>& arguments,
                                    const std::string& input) const
{
    std::vector<std::string> command{FindProgram("secret-tool")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildOptions options;
    options.environment = Environment();
    // "secret-tool store" reads the secret from standard input, so this is how a test passes one
    // in.
    options.input = input;
    return RunToExit(command, options, std::chrono::seconds(30));
}

std::vector<std::string> KeyringSession::StoredKeys() const
{
    // Without --all secret-tool reports only one match.
    const ChildRun run = SecretTool({"search", "--all", "application", "tovak-manager"});
    std::vector<std::string> keys;
    for (const std::string& line : Lines(run.output)) {
        const std::string marker = "secret = ";
        // Matches only at the start of a line: "secret = abc" yields "abc". Of a secret that spans
        // lines, only the first line is returned.
        if (line.rfind(marker, 0) == 0)
            keys.push_back(line.substr(marker.size()));
    }
    return keys;
}

} // namespace tzm::test
