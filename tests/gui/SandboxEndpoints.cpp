/*
 * Turns a running sandbox's configuration file into endpoints; EXPECT records a failed load
 * without ending the caller.
 */
#include "SandboxEndpoints.h"

#include <gtest/gtest.h>

namespace tzm::test
{

Endpoints EndpointsOf(SandboxProcess& sandbox)
{
    const EndpointsLoad load = LoadEndpoints(sandbox.configFile());
    EXPECT_TRUE(load.endpoints.has_value()) << load.error;
    return load.endpoints.value_or(Endpoints{});
}

} // namespace tzm::test
