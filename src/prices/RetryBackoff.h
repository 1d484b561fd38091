#pragma once

#include <chrono>

namespace tzm
{

// The wait of the price timer after passes whose connection to the auction site failed: 1 s
// after the first, doubling with every further one up to 60 s. A pass that connected puts the
// timer back on its schedule. Plain value; the owner guards it.
class RetryBackoff
{
public:
    static constexpr std::chrono::seconds kFirst{1};
    static constexpr std::chrono::seconds kLongest{60};

    void ConnectFailed();
    void Connected();
    // 0 while the last pass connected (or none has run).
    std::chrono::seconds Wait() const { return m_wait; }

private:
    std::chrono::seconds m_wait{0};
};

} // namespace tzm
