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

// mix_rows: mixed[i] = ((256 - weight) top[i] + weight bottom[i]) >> 8 for
// count values (mixed has room for 16 more).
// mix_across: result pixels left ... right of a row, each channel
// ((256 - w) mixed[first] + w mixed[second]) >> 8, from the pixels of the
// mixed row named by columns[x]; weights holds, per result pixel from left
// on, four lanes of 256 - w and four of w.
#define VELTRIM_SCALE_KERNEL_DECLARATIONS                                                                    \
    void mix_rows(const unsigned char* top, const unsigned char* bottom, int weight, uint16_t* mixed,        \
                  int count);                                                                               \
    void mix_across(const uint16_t* mixed, const int16_t* weights, const tap* columns, unsigned char* out,  \
                    int left, int right);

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
