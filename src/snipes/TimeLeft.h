#pragma once

#include <cstdint>
#include <string>

namespace tzm
{

// The service clock: local seconds since 1970-01-01 UTC minus the clock skew.
std::int64_t ServiceNow(std::int64_t localNow, std::int32_t clockSkew);

// "ENDED" when endTime lies before now; otherwise "%ld d, %ld h, %ld m, %ld s",
// "%ld h, %ld m, %ld s", "%ld m, %ld s" or "%ld seconds", whichever is the largest unit present.
std::string FormatTimeLeft(std::int64_t endTime, std::int64_t serviceNow);

} // namespace tzm
