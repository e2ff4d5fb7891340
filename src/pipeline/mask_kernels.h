// Row kernels of the mask planes, built once for the baseline and once for
// AVX2 (mask_kernels_simd.cpp); the dispatchers below pick one build with
// zev::simd_use_avx2().
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/core/simd_features.h"

namespace vel::mask_kernels
{
// A byte-to-byte table with the extent of its flat ends: every byte up to
// head_end maps to values[0], every byte from tail_start on to values[255].
// Vectors of such bytes (the flat parts of the ramp, where nearly all of a
// real mask lies) are mapped without looking up each byte.
struct byte_table
{
    std::array<unsigned char, 256> values;
    int head_end;
    int tail_start;
};

byte_table with_flat_ends(const std::array<unsigned char, 256>& values);

#define VELTRIM_MASK_KERNEL_DECLARATIONS                                                          \
    /* mask[i] = offset_merged(mask[i], offsets[i]) for i < count */                             \
    void merge_offset_row(unsigned char* mask, const unsigned char* offsets, int64_t count);      \
    /* target[i] = table.values[source[i]] for i < count */                                       \
    void lookup_row(unsigned char* target, const unsigned char* source, int64_t count, const byte_table& table);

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

inline void lookup_row(unsigned char* target, const unsigned char* source, int64_t count, const byte_table& table)
{
    if (zev::simd_use_avx2())
        avx2::lookup_row(target, source, count, table);
    else
        baseline::lookup_row(target, source, count, table);
}
}  // namespace vel::mask_kernels
