#pragma once
// Whether this build runs under AddressSanitizer: the few places that must hand LeakSanitizer
// what it cannot see for itself ask here.

#if defined(__SANITIZE_ADDRESS__)
#define KK_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KK_ADDRESS_SANITIZED 1
#endif
#endif

#if KK_ADDRESS_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

namespace kk {

#if KK_ADDRESS_SANITIZED
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif

// An object left to the process on purpose is not a leak to report.
inline void leaveToProcess([[maybe_unused]] const void *object)
{
#if KK_ADDRESS_SANITIZED
    __lsan_ignore_object(object);
#endif
}

} // namespace kk
