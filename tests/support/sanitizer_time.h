// How many times longer a test's wall-clock deadline is in this build. The
// sanitized build runs several times slower than the one shipped, so a
// deadline that only bounds how long the work may take is lengthened there;
// every other build keeps its deadlines as written.
#pragma once

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define TEST_SUPPORT_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_SUPPORT_ADDRESS_SANITIZED 1
#endif
#endif

#ifdef TEST_SUPPORT_ADDRESS_SANITIZED
extern "C" void __sanitizer_purge_allocator();
#endif

namespace test_support
{
constexpr bool address_sanitized()
{
#ifdef TEST_SUPPORT_ADDRESS_SANITIZED
    return true;
#else
    return false;
#endif
}

constexpr int sanitizer_time_scale()
{
    return address_sanitized() ? 4 : 1;
}

// Memory AddressSanitizer holds beside the program's own: freed blocks wait
// in its quarantine (256 MiB by default) before their memory is used again,
// so a resident peak grows by up to that. None in every other build.
constexpr uint64_t sanitizer_held_bytes()
{
    return address_sanitized() ? uint64_t(256) << 20 : 0;
}

// Shadow memory AddressSanitizer writes for a block of `bytes` the program
// reserves: one byte for each eight, marked when the block is freed even
// where the program never touched its pages. None in every other build.
constexpr uint64_t sanitizer_shadow_bytes(uint64_t bytes)
{
    return address_sanitized() ? bytes / 8 : 0;
}

// Hands what AddressSanitizer holds of freed blocks (its quarantine, and the
// shadow of large blocks) back to the system, so that a resident size read
// next tells what the program itself keeps. Nothing in every other build.
inline void release_sanitizer_held_memory()
{
#ifdef TEST_SUPPORT_ADDRESS_SANITIZED
    __sanitizer_purge_allocator();
#endif
}
}  // namespace test_support
