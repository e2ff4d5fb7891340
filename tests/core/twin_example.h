// A tiny twin-built example (tests/core/twin_example_simd.cpp, compiled by
// veltrim_add_twin_build): both builds are linked into the tests, and the
// dispatchers below choose between them with zev::simd_use_avx2().
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/core/simd_features.h"

namespace veltrim_twin_example
{
#define VELTRIM_TWIN_EXAMPLE_DECLARATIONS                                  \
    const char* build_name();                                              \
    uint64_t sum_bytes(const uint8_t* data, size_t size);                  \
    void scale_add(float* y, const float* x, size_t size, float factor);   \
    float blend_sum(const float* a, const float* b, size_t size, float t);

namespace baseline
{
VELTRIM_TWIN_EXAMPLE_DECLARATIONS
}
namespace avx2
{
VELTRIM_TWIN_EXAMPLE_DECLARATIONS
}
#undef VELTRIM_TWIN_EXAMPLE_DECLARATIONS

// The dispatchers.
inline const char* build_name()
{
    return zev::simd_use_avx2() ? avx2::build_name() : baseline::build_name();
}

inline uint64_t sum_bytes(const uint8_t* data, size_t size)
{
    return zev::simd_use_avx2() ? avx2::sum_bytes(data, size) : baseline::sum_bytes(data, size);
}

inline void scale_add(float* y, const float* x, size_t size, float factor)
{
    if (zev::simd_use_avx2())
        avx2::scale_add(y, x, size, factor);
    else
        baseline::scale_add(y, x, size, factor);
}
}  // namespace veltrim_twin_example
