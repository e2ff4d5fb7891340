// How many times longer a test's wall-clock deadline is in this build. The
// sanitized build runs several times slower than the one shipped, so a
// deadline that only bounds how long the work may take is lengthened there;
// every other build keeps its deadlines as written.
#pragma once

namespace test_support
{
constexpr int sanitizer_time_scale()
{
#if defined(__SANITIZE_ADDRESS__)
    return 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 4;
#else
    return 1;
#endif
#else
    return 1;
#endif
}
}  // namespace test_support
