/*
 * Starts programs with posix_spawn and collects their exit codes and output in two ways. RunToExit
 * feeds the input and drains both output pipes in one poll loop, then reaps the child.
 * ChildProcess sends all output to a temporary file and lets the child run until Stop, Wait or the
 * destructor ends it. Both rest on the detail functions, where -2 means "still running"; the
 * callers turn that into a kill and -1.
 */
#include "ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tzm::test
{
namespace
{

using Clock = std::chrono::steady_clock;

std::string NameOf(const std::string& entry)
{
    // An entry without '=' is its own name, since substr with npos takes the whole text.
    return entry.substr(0, entry.find('='));
}

// The test's environment with the options' entries added or put in place of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || NameOf(change) == NameOf(text);
        if (!replaced)
            result.push_back(text);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    // The pointers lead into the strings of texts, so that vector must stay alive and unchanged
    // until the spawn is done. The closing null ends the list for exec.
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void CloseBoth(int fds[2])
{
    close(fds[0]);
    close(fds[1]);
}

} // namespace

namespace detail
{

pid_t Spawn(const std::vector<std::string>& command, int stdinFd, int stdoutFd, int stderrFd,
            const std::vector<int>& closeFds, const ChildOptions& options)
{
    // Checked here because the program spawned is setpriv: it would start well even if the command
    // did not exist, and the failure would look like an exit code of the command.
    if (command.empty() || access(command[0].c_str(), X_OK) != 0)
        return -1;
    // The child ends with the test (setpriv sets the parent-death signal, which survives the
    // exec), so a test that dies leaves no sandbox or daemon running for the run to wait on.
    std::vector<std::string> arguments = {"/usr/bin/setpriv", "--pdeathsig", "KILL", "--"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    std::vector<char*> argv = Pointers(arguments);
    std::vector<std::string> environment = ChildEnvironment(options.environment);
    std::vector<char*> envp = Pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not inherit close-on-exec, so the child keeps descriptors 0 to 2
    // while the pipe ends opened with O_CLOEXEC vanish at the exec. A negative descriptor leaves
    // the test's own stream in place.
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    for (int fd : closeFds)
        posix_spawn_file_actions_addclose(&actions, fd);
    if (!options.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int WaitForExit(pid_t pid, Clock::time_point deadline)
{
    while (true) {
        int status = 0;
        // Asked before the deadline is looked at, so a child that has already ended gives its code
        // even when no time is left. waitpid has no timeout of its own, hence the short sleeps.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0)
            return -1;
        if (Clock::now() >= deadline)
            return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int StopChild(pid_t pid, int signal, std::chrono::milliseconds bound)
{
    kill(pid, signal);
    int code = WaitForExit(pid, Clock::now() + bound);
    // The second wait reaps the killed child so that no zombie stays behind. A child that ends in
    // time by itself keeps its code, even if the signal made it exit.
    if (code == -2) {
        kill(pid, SIGKILL);
        WaitForExit(pid, Clock::now() + std::chrono::seconds(5));
        code = -1;
    }
    return code;
}

} // namespace detail

ChildRun RunToExit(const std::vector<std::string>& command, const ChildOptions& options,
                   std::chrono::milliseconds deadline)
{
    ChildRun run;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return run;
    if (pipe2(out, O_CLOEXEC) != 0) {
        CloseBoth(in);
        return run;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        CloseBoth(in);
        CloseBoth(out);
        return run;
    }
    const pid_t pid =
        detail::Spawn(command, in[0], out[1], err[1], {in[1], out[0], err[0]}, options);
    // The child has its own copies now. While the test still held a write end of out or err,
    // reading them would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A child that never reads its input must not make the test die of SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // A blocking write of a long input could stall while the child itself waits for its output to
    // be read.
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    const auto end = Clock::now() + deadline;
    std::size_t written = 0;
    int inputFd = in[1];
    if (options.input.empty()) {
        close(inputFd);
        inputFd = -1;
    }
    pollfd pollers[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inputFd, POLLOUT, 0}};
    // Counts the open output pipes only. The loop ends once both are closed, even if some input
    // was not taken.
    int open = pid > 0 ? 2 : 0;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || poll(pollers, 3, static_cast<int>(left)) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (pollers[i].fd < 0 || !(pollers[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = read(pollers[i].fd, buffer, sizeof buffer);
            // End of file or an error. poll skips entries with a negative descriptor, so the
            // closed pipe is not looked at again.
            if (got <= 0) {
                close(pollers[i].fd);
                pollers[i].fd = -1;
                --open;
            } else {
                (i == 0 ? run.output : run.errors).append(buffer, static_cast<std::size_t>(got));
            }
        }
        if (pollers[2].fd >= 0 && pollers[2].revents != 0) {
            // A write may take only a part: if the first takes 65536 of 100000 bytes, the next
            // starts there with 34464 left. An event without POLLOUT means the reader is gone, and
            // the -1 closes the pipe below.
            const ssize_t put = (pollers[2].revents & POLLOUT)
                                    ? write(pollers[2].fd, options.input.data() + written,
                                            options.input.size() - written)
                                    : -1;
            if (put > 0)
                written += static_cast<std::size_t>(put);
            if (put < 0 || written == options.input.size()) {
                close(pollers[2].fd);
                pollers[2].fd = -1;
            }
        }
    }
    for (const pollfd& poller : pollers) {
        if (poller.fd >= 0)
            close(poller.fd);
    }
    if (pid > 0) {
        // The same end time holds for the whole run, so a child that closed its output early gets
        // only what is left of the deadline.
        run.exitCode = detail::WaitForExit(pid, end);
        if (run.exitCode == -2) {
            detail::StopChild(pid, SIGKILL, std::chrono::seconds(5));
            run.exitCode = -1;
        }
    }
    return run;
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const ChildOptions& options)
{
    char pattern[] = "/tmp/tzm-child-XXXXXX";
    const int fd = mkostemp(pattern, O_CLOEXEC);
    if (fd < 0)
        return;
    m_outputFile = pattern;
    // The input goes into a pipe before the start; a pipe holds 64 KiB, plenty for a password.
    int input = -1;
    int in[2];
    if (!options.input.empty() && pipe2(in, O_CLOEXEC) == 0) {
        // Nobody reads yet, so a blocking write of more than the pipe holds would hang here.
        fcntl(in[1], F_SETFL, O_NONBLOCK);
        const ssize_t put = write(in[1], options.input.data(), options.input.size());
        (void)put;
        close(in[1]);
        input = in[0];
    } else {
        input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    // Both streams share one open file and its offset, so their texts follow each other instead of
    // overwriting. On failure m_pid is -1 and Started() is false.
    m_pid = detail::Spawn(command, input, fd, fd, {}, options);
    if (input >= 0)
        close(input);
    close(fd);
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0)
        detail::StopChild(m_pid, SIGKILL, std::chrono::seconds(5));
    if (!m_outputFile.empty())
        unlink(m_outputFile.c_str());
}

int ChildProcess::Stop(int signal, std::chrono::milliseconds bound)
{
    if (m_pid <= 0)
        return -1;
    const int code = detail::StopChild(m_pid, signal, bound);
    // The child is reaped and its number may be given to another process, so it must not be
    // signalled again by the destructor.
    m_pid = -1;
    return code;
}

int ChildProcess::Wait(std::chrono::milliseconds bound)
{
    if (m_pid <= 0)
        return -1;
    int code = detail::WaitForExit(m_pid, Clock::now() + bound);
    if (code == -2) {
        detail::StopChild(m_pid, SIGKILL, std::chrono::seconds(5));
        code = -1;
    }
    m_pid = -1;
    return code;
}

std::string ChildProcess::Output() const
{
    std::string text;
    // A descriptor of its own starts reading at 0 and leaves the child's write position alone, so
    // this works while the child runs and after its end.
    const int fd = m_outputFile.empty() ? -1 : open(m_outputFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

} // namespace tzm::test
