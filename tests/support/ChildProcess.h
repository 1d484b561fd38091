#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tzm::test
{

// Programs under test are started with posix_spawn rather than QProcess: the thread sanitizer
// aborts in the child QProcess forks, and posix_spawn passes arguments that are not UTF-8 as
// they are.
struct ChildOptions {
    std::string workDir;                  // empty: the test's own
    std::vector<std::string> environment; // "NAME=value", added to or replacing the test's
    std::string input; // the child's standard input, then end of file (ChildProcess: 64 KiB)
};

struct ChildRun {
    int exitCode = -1; // -1: killed, did not start or did not exit normally
    std::string output;
    std::string errors;
};

// Runs the command (its first element a path) to its end; killed after the deadline.
ChildRun RunToExit(const std::vector<std::string>& command, const ChildOptions& options = {},
                   std::chrono::milliseconds deadline = std::chrono::seconds(120));

// A program left running while the test goes on; what it writes is kept in a file so that it
// never blocks on a full pipe.
class ChildProcess
{
public:
    ChildProcess(const std::vector<std::string>& command, const ChildOptions& options = {});
    ~ChildProcess(); // kills it if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // Sends the signal and waits up to the bound, then kills: the exit code, or -1.
    int Stop(int signal, std::chrono::milliseconds bound = std::chrono::seconds(5));
    // Its standard output and error together, so far.
    std::string Output() const;

private:
    pid_t m_pid = -1;
    std::string m_outputFile;
};

namespace detail
{
pid_t Spawn(const std::vector<std::string>& command, int stdinFd, int stdoutFd, int stderrFd,
            const std::vector<int>& closeFds, const ChildOptions& options);
// The exit code, -1 if it did not exit normally, -2 if it still runs at the deadline.
int WaitForExit(pid_t pid, std::chrono::steady_clock::time_point deadline);
int StopChild(pid_t pid, int signal, std::chrono::milliseconds bound);
} // namespace detail

} // namespace tzm::test
