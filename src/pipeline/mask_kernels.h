// The merge kernel of the offset planes, built once for the baseline and once for
// AVX2 (mask_kernels_simd.cpp); the dispatchers below pick one build with
// zev::simd_use_avx2().
#pragma once

#include <cstdint>

#include "toolkit/core/simd_features.h"

namespace pipeline::mask_kernels
{
#define VELTRIM_MASK_KERNEL_DECLARATIONS                                                          \
    /* mask[i] = offset_merged(mask[i], offsets[i]) for i < count */                             \
    void merge_offset_row(unsigned char* mask, const unsigned char* offsets, int64_t count);

namespace baseline
{
VELTRIM_MASK_KERNEL_DECLARATIONS
}
namespace avx2
{
VELTRIM_MASK_KERNEL_DECLARATIONS
}
#undef VELTRIM_MASK_KERNEL_DECLARATIONS

inline void merge_offset_row(unsigned char* mask, const unsigned char* offsets, int64_t count)
{
    if (zev::simd_use_avx2())
        avx2::merge_offset_row(mask, offsets, count);
    else
        baseline::merge_offset_row(mask, offsets, count);
}
}  // namespace pipeline::mask_kernels
