#pragma once

// Whether the tests run under AddressSanitizer or ThreadSanitizer: everything is several times
// slower there, and a memory peak includes the sanitizer's own bookkeeping.

namespace tzm::test
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// How many times longer a bound on our own work may be under a sanitizer.
inline constexpr int kSanitizerSlowdown = kSanitized ? 4 : 1;

} // namespace tzm::test
