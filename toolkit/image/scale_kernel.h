// The row kernels of bilinear enlargement of four-byte images (scale.cpp),
// built twice from scale_simd.cpp: baseline:: with SSE2, avx2:: with AVX2.
// Both compute the same 16-bit integer steps and give the same bytes.
#pragma once

#include <cstdint>

namespace zev::scale_kernel
{
// A result position's two source neighbours and the second one's weight, 0
// ... 255 of 256.
struct tap
{
    int first;
    int second;
    int weight;
};

// Eight neighbouring result pixels whose neighbours all lie within eight
// source pixels from base: each pixel's neighbours as offsets from base, and
// the second neighbours' weights in the order the AVX2 kernel widens the
// pixels to 16-bit lanes (pixels 0, 1, 4, 5, then 2, 3, 6, 7; four lanes
// each). base is -1 where the neighbours lie further apart: those eight
// pixels take the general way.
struct across_group
{
    int32_t base = -1;
    int32_t first[8] = {};
    int32_t second[8] = {};
    int16_t weight[32] = {};
};

// mix_rows: mixed[i] = ((256 - weight) top[i] + weight bottom[i]) >> 8 for
// count values (mixed has room for 32 more); every value fits a byte.
// mix_across: result pixels left ... right of a row, each channel
// ((256 - w) mixed[first] + w mixed[second]) >> 8, from the pixels of the
// mixed row named by columns[x]; weights holds, per result pixel from left
// on, four lanes of 256 - w and four of w; groups (AVX2 only, else null)
// holds one across_group per eight result pixels from left on.
#define VELTRIM_SCALE_KERNEL_DECLARATIONS                                                                    \
    void mix_rows(const unsigned char* top, const unsigned char* bottom, int weight, unsigned char* mixed,   \
                  int count);                                                                               \
    void mix_across(const unsigned char* mixed, const int16_t* weights, const across_group* groups,         \
                    const tap* columns, unsigned char* out, int left, int right);

namespace baseline
{
VELTRIM_SCALE_KERNEL_DECLARATIONS
}
namespace avx2
{
VELTRIM_SCALE_KERNEL_DECLARATIONS
}
#undef VELTRIM_SCALE_KERNEL_DECLARATIONS
}  // namespace zev::scale_kernel
