/*
 * Lists the choices for the price refresh interval and declares how a selected index becomes a
 * schedule.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tzm
{

// A text's position is its meaning: RefreshChoiceForIndex looks up the seconds by the same index,
// so "1 minute" at index 6 gives 60. A text added or moved here needs the same change in that
// table, where a missing last number would silently be 0.
inline constexpr std::array<std::string_view, 11> kRefreshIntervalItems = {"Variable (default)",
                                                                           "Continuous refresh",
                                                                           "2 seconds",
                                                                           "5 seconds",
                                                                           "15 seconds",
                                                                           "30 seconds",
                                                                           "1 minute",
                                                                           "5 minutes",
                                                                           "15 minutes",
                                                                           "1 hour",
                                                                           "1 day"};

// The defaults match index 0, the variable schedule; "nothing selected" has the same 5 seconds
// with variableRefresh off.
struct RefreshChoice {
    bool variableRefresh = true;
    std::uint32_t intervalSeconds = 5;
};

// The choice for a list index; -1 (or any index outside the list) is "nothing selected".
RefreshChoice RefreshChoiceForIndex(int index);

} // namespace tzm
