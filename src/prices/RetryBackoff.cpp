/*
 * Doubles the wait per failed connection (1, 2, 4 up to 32, then 60 seconds as 64 is capped) and
 * clears it on success.
 */
#include "prices/RetryBackoff.h"

#include <algorithm>

namespace tzm
{

void RetryBackoff::ConnectFailed()
{
    m_wait = m_wait.count() == 0 ? kFirst : std::min(m_wait * 2, kLongest);
}

void RetryBackoff::Connected()
{
    m_wait = std::chrono::seconds(0);
}

} // namespace tzm
