// tzm_peak_memory FILE COMMAND [ARGS...]: runs the command and writes its peak resident memory
// in kilobytes (the kernel's ru_maxrss of the child) to FILE; exits with the command's code.
// A process keeps the largest resident size of every image it ran, and a child that a test
// spawns starts as a share of the test's own memory; this small program in between makes the
// figure the command's own.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tzm_peak_memory FILE COMMAND [ARGS...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return 2;
    if (std::FILE* out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
