#include "prices/RefreshInterval.h"

namespace tzm
{

RefreshChoice RefreshChoiceForIndex(int index)
{
    // Seconds per list index; index 0 is the variable schedule, polled every five seconds.
    static constexpr std::array<std::uint32_t, kRefreshIntervalItems.size()> kSeconds = {
        5, 0, 2, 5, 15, 30, 60, 300, 900, 3600, 86400};
    if (index < 0 || static_cast<std::size_t>(index) >= kSeconds.size())
        return {false, 5};
    return {index == 0, kSeconds[static_cast<std::size_t>(index)]};
}

} // namespace tzm
