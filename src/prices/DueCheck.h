#pragma once

#include <cstdint>
#include <vector>

namespace tzm
{

// What the due check needs of one grid row.
struct DueRow {
    bool highBidEmpty = false;
    bool hasEndTime = true; // false for a row beyond the per-row tables
    std::int32_t endTime = 0;
};

// Whether a price pass is due. With the fixed schedule it always is; under the variable schedule
// the first row that needs fetching makes it due (empty High Bid; ending within -120..180 s;
// 180..1800 s and more than 60 s since the last pass; later and more than 300 s since it).
// Elapsed (now - lastPriceRefresh) wraps and is compared as an unsigned 32-bit number, so a clock
// that stepped back makes it huge; the time left is exact. The pass itself ends before this check
// when the grid has no data row.
bool IsPassDue(bool variableRefresh, const std::vector<DueRow>& rows, std::int32_t now,
               std::int32_t lastPriceRefresh);

} // namespace tzm
