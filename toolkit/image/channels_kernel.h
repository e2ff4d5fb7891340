// The row kernels of channel packing and unpacking (channels.cpp), built
// twice from channels_simd.cpp: baseline:: with SSE2, avx2:: with AVX2. Both
// move the same bytes.
#pragma once

namespace zev::channel_kernel
{
// interleave: width pixels of blue, green, red and alpha 255 into out (4
// bytes a pixel) from three rows of width bytes. With stream, out is written
// with non-temporal stores (the caller fences at the end of its band).
// deinterleave: the red, green and (unless null) blue bytes of width pixels
// into rows of width bytes, with non-temporal stores under stream where the
// rows are aligned alike (the caller fences).
#define VELTRIM_CHANNEL_KERNEL_DECLARATIONS                                                                  \
    void interleave(const unsigned char* blue, const unsigned char* green, const unsigned char* red,        \
                    unsigned char* out, int width, bool stream);                                            \
    void deinterleave(const unsigned char* pixels, unsigned char* red, unsigned char* green,                \
                      unsigned char* blue, int width, bool stream);

namespace baseline
{
VELTRIM_CHANNEL_KERNEL_DECLARATIONS
}
namespace avx2
{
VELTRIM_CHANNEL_KERNEL_DECLARATIONS
}
#undef VELTRIM_CHANNEL_KERNEL_DECLARATIONS
}  // namespace zev::channel_kernel
