#pragma once

#include "SandboxProcess.h"
#include "platform/Endpoints.h"

namespace tzm::test
{

// The endpoints file the sandbox wrote for the client, loaded; a failure to load is a test
// failure, and the defaults come back.
Endpoints EndpointsOf(SandboxProcess& sandbox);

} // namespace tzm::test
