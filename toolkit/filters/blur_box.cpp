/*
 * Box blurs images of one or four bytes per pixel, along rows, columns or both. blur_box_bpp1 and
 * blur_box_bpp4 check the image and radius, then pick the AVX2 or SSE2 function for the image
 * type. That function hands its kernel set to box_blur, which passes the row and column kernels
 * for the depth to run_two_pass. The functions named for an instruction set test neither the
 * radius nor the processor, so a direct caller must know that the processor has it.
 */
#include "toolkit/filters/blur_box.h"

#include "toolkit/core/assert.h"
#include "toolkit/core/simd_features.h"
#include "toolkit/filters/two_pass_impl.h"

namespace zev
{
namespace
{
using filter_kernels::kernel_set;

template <typename Impl>
void box_blur(image_unified<Impl>& img, int radius, bool rows, bool columns, const kernel_set& kernels, int depth)
{
    // Any depth but 1 selects the four-byte kernels; the callers here pass only 1 or 4.
    const filter_kernels::two_pass filter =
        depth == 1 ? filter_kernels::two_pass{"blur_box_bpp1", "blur_box_bpp1 total blur", 1, kernels.box_rows_bpp1,
                                              kernels.box_columns_bpp1}
                   : filter_kernels::two_pass{"blur_box_bpp4", "blur_box_bpp4 total blur", 4, kernels.box_rows_bpp4,
                                              kernels.box_columns_bpp4};
    filter_kernels::run_two_pass(img, radius, filter, rows, columns);
}

const kernel_set& sse2 = filter_kernels::sse2_kernels;
const kernel_set& avx2 = filter_kernels::avx2_kernels;
}  // namespace

void blur_box_bpp1_sse2(image_unified<image_simple<1>>& img, int radius, bool rows, bool columns)
{
    box_blur(img, radius, rows, columns, sse2, 1);
}
void blur_box_bpp1_avx2(image_unified<image_simple<1>>& img, int radius, bool rows, bool columns)
{
    box_blur(img, radius, rows, columns, avx2, 1);
}
void blur_box_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns)
{
    box_blur(img, radius, rows, columns, sse2, 4);
}
void blur_box_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns)
{
    box_blur(img, radius, rows, columns, avx2, 4);
}
void blur_box_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool rows, bool columns)
{
    box_blur(img, radius, rows, columns, sse2, 4);
}
void blur_box_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool rows, bool columns)
{
    box_blur(img, radius, rows, columns, avx2, 4);
}
void blur_box_bpp4_sse2_simple4(image_unified<image_simple<4>>& img, int radius, bool rows, bool columns)
{
    box_blur(img, radius, rows, columns, sse2, 4);
}
void blur_box_bpp4_avx2_simple4(image_unified<image_simple<4>>& img, int radius, bool rows, bool columns)
{
    box_blur(img, radius, rows, columns, avx2, 4);
}

// Neither depth nor radius is checked here, so the image must already hold one byte per pixel.
void detail::blur_box_bpp1_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns)
{
    box_blur(img, radius, rows, columns, filter_kernels::chosen_kernels(), 1);
}

template <typename Impl>
void blur_box_bpp1(image_unified<Impl>& img, int radius, bool rows, bool columns)
{
    ZEV_ASSERT(img.bytes_per_pixel()==1||img.bytes_per_pixel()==4);
    // A radius of zero or less leaves the image as it is.
    if (radius <= 0)
        return;
    if (simd_use_avx2())
        blur_box_bpp1_avx2(img, radius, rows, columns);
    else
        blur_box_bpp1_sse2(img, radius, rows, columns);
}

template <typename Impl>
void blur_box_bpp4(image_unified<Impl>& img, int radius, bool rows, bool columns)
{
    ZEV_ASSERT(img.bytes_per_pixel()==4);
    if (radius <= 0)
        return;
    const bool use_avx2 = simd_use_avx2();
    // The branch is chosen at compile time because each function accepts just one image type, and
    // the calls for the other types would not compile. The last branch serves image_simple<4>.
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        (use_avx2 ? blur_box_bpp4_avx2_freeimage : blur_box_bpp4_sse2_freeimage)(img, radius, rows, columns);
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        (use_avx2 ? blur_box_bpp4_avx2_crossbreed : blur_box_bpp4_sse2_crossbreed)(img, radius, rows, columns);
    else
        (use_avx2 ? blur_box_bpp4_avx2_simple4 : blur_box_bpp4_sse2_simple4)(img, radius, rows, columns);
}

// The template bodies are visible only in this source file, so other files can link only to the
// image types instantiated here. A further four-byte type needs its own pair of functions, a
// branch in blur_box_bpp4 and a line here.
template void blur_box_bpp1(image_unified<image_simple<1>>&, int, bool, bool);
template void blur_box_bpp4(image_unified<image_simple<4>>&, int, bool, bool);
template void blur_box_bpp4(image_unified<image_crossbreed>&, int, bool, bool);
template void blur_box_bpp4(image_unified<image_freeimage>&, int, bool, bool);
}  // namespace zev
