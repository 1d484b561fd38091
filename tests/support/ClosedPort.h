#pragma once

namespace tzm::test
{

// A loopback port that nothing listens on: bound once, then released. 0 when none was found.
int ClosedPort();

} // namespace tzm::test
