// The programs hold the password in memory: they leave no core file and cannot be read by other
// processes of the user, unless TZM_ALLOW_CORE_DUMPS=1 asks for dumps while debugging.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DemoAccount.h"
#include "SandboxProcess.h"
#include "platform/ProcessProtection.h"

#ifndef TZM_MANAGER
#error "TZM_MANAGER names the program binary"
#endif
#ifndef TZM_CLI_PATH
#error "TZM_CLI_PATH names the command-line binary"
#endif

using namespace std::chrono_literals;
using tzm::test::kDemoPassword;
using tzm::test::kDemoUser;

namespace
{

// The dumpable flag a child reads after ProtectProcessMemory() under the given variable.
int DumpableAfterProtection(const char* allow)
{
    // The test runner forks a child for each reading, so the changed environment and the
    // process-wide dumpable flag end with that child and one case cannot influence the next.
    const pid_t child = fork();
    if (child == 0) {
        if (allow)
            setenv("TZM_ALLOW_CORE_DUMPS", allow, 1);
        else
            unsetenv("TZM_ALLOW_CORE_DUMPS");
        tzm::ProtectProcessMemory();
        // The flag is a small number, so it fits in the exit status. _exit also skips the exit
        // handlers and buffered output inherited from the test runner.
        _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    }
    int status = 0;
    // -1 matches neither expected value, so a failed fork or a child killed by a signal fails its
    // case instead of passing as 0.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(ProcessProtection, OnlyTheVariableSetToOneKeepsTheProcessDumpable)
{
    struct Case {
        const char* allow; // null: not set
        int dumpable;
    };
    for (const Case c :
         {Case{nullptr, 0}, Case{"", 0}, Case{"0", 0}, Case{"yes", 0}, Case{"1", 1}}) {
        EXPECT_EQ(DumpableAfterProtection(c.allow), c.dumpable)
            << "TZM_ALLOW_CORE_DUMPS=" << (c.allow ? c.allow : "(unset)");
    }
}

// An eventfd shows up in /proc as a link to "anon_inode:[eventfd]"; Qt's event loop uses one for
// wake-ups. A folder that cannot be opened gives an empty iteration, hence false.
bool HasEventFd(pid_t pid)
{
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        // A descriptor closed between the listing and this read sets the error and is passed over.
        if (!error && target.string().find("eventfd") != std::string::npos)
            return true;
    }
    return false;
}

// The condition is tested before the clock, so it runs at least once even with a bound of zero.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The core files the kernel wrote into the folder ("core" or "core.PID").
std::vector<std::string> CoreFiles(const std::string& folder)
{
    std::vector<std::string> cores;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // This is a prefix test: "core" and "core.1234" match, "score" does not.
        if (entry.path().filename().string().rfind("core", 0) == 0)
            cores.push_back(entry.path().string());
    }
    return cores;
}

// Reads to the end without asking for the size, which /proc reports as 0. A file that cannot be
// opened gives an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Core files of any size for this process and the programs it starts, for the test's life.
class UnlimitedCores
{
public:
    UnlimitedCores()
    {
        getrlimit(RLIMIT_CORE, &m_old);
        rlimit all = m_old;
        // A process may raise its soft limit up to the hard one without privileges, and children
        // inherit the result.
        all.rlim_cur = all.rlim_max;
        setrlimit(RLIMIT_CORE, &all);
    }
    ~UnlimitedCores() { setrlimit(RLIMIT_CORE, &m_old); }
    bool Unlimited() const
    {
        rlimit now{};
        getrlimit(RLIMIT_CORE, &now);
        // A finite hard limit caps the soft one, so this reads back what the kernel really
        // granted.
        return now.rlim_cur == RLIM_INFINITY;
    }

private:
    rlimit m_old{};
};

TEST(CoreDumps, TheProgramsLeaveNoCoreUnlessAskedTo)
{
    const std::string pattern = ReadAll("/proc/sys/kernel/core_pattern");
    // A pattern such as "core" is relative to the dying process's working folder, where
    // CoreFiles() looks. One starting with "|" or "/" sends the dump elsewhere, and an empty
    // folder would prove nothing.
    if (pattern.rfind("core", 0) != 0)
        GTEST_SKIP() << "core files do not go to the working folder here: " << pattern;
    // Must exist before any program starts, since limits are inherited at that moment.
    UnlimitedCores cores;
    if (!cores.Unlimited())
        GTEST_SKIP() << "the core file size cannot be raised here";

    tzm::test::SandboxProcess sandbox;
    struct Program {
        const char* what;
        std::vector<std::string> command;
        std::string input;
        bool waitsForTheService; // else it waits in its event loop
    };
    const std::vector<Program> programs = {
        {"tovak-cli",
         {TZM_CLI_PATH, "--config", sandbox.configFile(), "--user", kDemoUser, "--password-stdin",
          "list"},
         std::string(kDemoPassword) + "\n",
         true},
        {"tovak-manager", {TZM_MANAGER, "--config", sandbox.configFile()}, "", false},
    };
    for (const bool allowed : {false, true}) {
        for (const Program& program : programs) {
            SCOPED_TRACE(std::string(program.what) + (allowed ? " with" : " without") +
                         " TZM_ALLOW_CORE_DUMPS=1");
            // Comes before the faults are armed, because a reset drops them.
            sandbox.Reset();
            // The CLI's first request is held, so that it is stopped with the password in use.
            for (const char* op : {"clock", "settings", "listmain"})
                sandbox.Fault(op, "stall");
            // A new folder for each run keeps an earlier core out of the count.
            QTemporaryDir work;
            QTemporaryDir home;
            ASSERT_TRUE(work.isValid() && home.isValid());
            tzm::test::ChildOptions options;
            options.workDir = work.path().toStdString();
            options.input = program.input;
            options.environment = {"TZM_ALLOW_CORE_DUMPS=" + std::string(allowed ? "1" : "0"),
                                   "QT_QPA_PLATFORM=offscreen",
                                   "XDG_DATA_HOME=" + home.path().toStdString() + "/data",
                                   "XDG_CONFIG_HOME=" + home.path().toStdString() + "/config",
                                   "DBUS_SESSION_BUS_ADDRESS=disabled:"};
            tzm::test::ChildProcess child(program.command, options);
            ASSERT_TRUE(child.Started());
            // The signal must reach a program that is past its start-up: the CLI shows this by a
            // logged request, the manager by its eventfd.
            const bool running =
                program.waitsForTheService
                    ? sandbox.WaitForLog([](const auto& log) { return !log.empty(); }, 20s)
                    : WaitUntil([&child] { return HasEventFd(child.Pid()); }, 20s);
            ASSERT_TRUE(running) << child.Output();
            // SIGABRT dumps core by default, while SIGTERM would leave none even from an
            // unprotected process.
            child.Stop(SIGABRT, 30s);
            const std::vector<std::string> written = CoreFiles(options.workDir);
            if (!allowed) {
                // The message is evaluated only on failure, when front() exists.
                EXPECT_TRUE(written.empty()) << written.front();
                continue;
            }
            // The allowed run is the control: it proves that this setup does produce cores, which
            // gives the empty folders above their meaning.
            ASSERT_EQ(written.size(), 1u);
            // Only the CLI was given the password, through its standard input.
            if (program.waitsForTheService) {
                // What the dump would have given away.
                EXPECT_NE(ReadAll(written.front()).find(kDemoPassword), std::string::npos);
            }
        }
    }
}

} // namespace
