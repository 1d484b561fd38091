#pragma once

#include <cstdio>

#include "cli/CommandLine.h"
#include "platform/Endpoints.h"
#include "service/RequestFrame.h"

namespace tzm::cli
{

// Runs one command; its output goes to out, messages to err. Gives the exit code.
int RunCommand(const Invocation& run, const Endpoints& endpoints, const Credentials& credentials,
               std::FILE* out, std::FILE* err);

} // namespace tzm::cli
