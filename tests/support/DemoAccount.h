#pragma once

namespace tzm::test
{

// The account of the sandbox's demo data (a sandbox started without data), and its settings
// request as the sandbox's log shows it.
inline constexpr const char* kDemoUser = "demo user@tovak";
inline constexpr const char* kDemoPassword = "s3cret pass";
inline constexpr const char* kDemoSettingsTarget =
    "/tvm1.php?username=demo+user%40tovak&password=***&getsettings=1&notags=1";

} // namespace tzm::test
