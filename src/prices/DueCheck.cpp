#include "prices/DueCheck.h"

namespace tzm
{

bool IsPassDue(bool variableRefresh, const std::vector<DueRow>& rows, std::int32_t now,
               std::int32_t lastPriceRefresh)
{
    if (!variableRefresh)
        return true;
    // Wraps like the 32-bit clock arithmetic it stands for: a clock that stepped back since the
    // last pass gives a huge elapsed, which is over both limits.
    const std::uint32_t elapsed =
        static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(lastPriceRefresh);
    for (const DueRow& row : rows) {
        if (row.highBidEmpty)
            return true;
        if (!row.hasEndTime)
            continue;
        const std::int64_t left = std::int64_t{row.endTime} - std::int64_t{now};
        if (left >= -120 && left < 180)
            return true;
        if (left >= 180 && left < 1800 && elapsed > 60)
            return true;
        if (left >= 1800 && elapsed > 300)
            return true;
    }
    return false;
}

} // namespace tzm
