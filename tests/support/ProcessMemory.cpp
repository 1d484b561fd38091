/*
 * Scans a /proc status text line by line and turns the first matching kilobyte figure into
 * megabytes.
 */
#include "ProcessMemory.h"

#include <fstream>
#include <sstream>

namespace tzm::test
{

double StatusMegabytes(pid_t pid, const std::string& key)
{
    std::ifstream file(pid == 0 ? std::string("/proc/self/status")
                                : "/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        // The colon is part of the match, so a key cannot hit a longer name beginning with it.
        if (line.rfind(key + ":", 0) == 0) {
            std::istringstream fields(line.substr(key.size() + 1));
            double kilobytes = 0;
            fields >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return 0;
}

} // namespace tzm::test
