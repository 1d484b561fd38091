#pragma once

#include <sys/types.h>

#include <string>

namespace tzm::test
{

// A line of /proc/PID/status in megabytes (VmRSS: now, VmHWM: the peak so far); pid 0 reads the
// calling process. 0 when the file or the line cannot be read.
double StatusMegabytes(pid_t pid, const std::string& key);

} // namespace tzm::test
