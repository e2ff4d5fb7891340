// Whether this build runs under AddressSanitizer: its shadow memory takes
// terabytes of address space, so a helper process started from it can be
// given no address-space limit.
#pragma once

namespace zev
{
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif
}  // namespace zev
