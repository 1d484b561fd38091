#pragma once

namespace tzm::cli
{

// What scripts see; part of the command line's contract.
enum ExitCode : int {
    kExitSuccess = 0,
    kExitRefused = 1, // the service refused; the window's message is on standard error
    kExitUsage = 2,   // usage or bad input
    kExitNetwork = 3, // a network or TLS failure
};

} // namespace tzm::cli
