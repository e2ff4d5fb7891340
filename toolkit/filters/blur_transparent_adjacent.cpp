/*
 * Ties the one-byte feather kernels to the frame that the transparent filters share. Callers enter
 * through a dispatcher template, which hands the image and the table of variants to the shared
 * dispatch, or call a variant directly. Each variant fixes a kernel build and a depth, then goes
 * through one helper that adds the constant filter description and starts the frame.
 */
#include "toolkit/filters/blur_transparent_adjacent.h"

#include "toolkit/filters/transparent_filter_impl.h"

namespace zev
{
namespace
{
using filter_kernels::kernel_set;

// Holds pointers to members, not functions, so one description serves both builds: the kernel_set
// passed at run time supplies the actual kernels. Four-byte images use this description too,
// although it names one-byte kernels.
constexpr filter_kernels::transparent_filter kind{
    "blur_transparent_adjacent_bpp1", "blur_transparent_adjacent_bpp4",
    " total blur", &kernel_set::feather_rows_bpp1, &kernel_set::feather_columns_bpp1, false};

// The depth is an argument because the image type does not settle it: image_freeimage comes here
// with 1 and with 4.
template <typename Impl>
void run(image_unified<Impl>& image, int radius, const kernel_set& kernels, int depth)
{
    filter_kernels::run_transparent(kind, image, radius, kernels, depth);
}
}  // namespace

// The variants here make no processor check of their own; an AVX2 one needs a processor that has
// it.
void blur_transparent_adjacent_bpp1_sse2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run(image, radius, filter_kernels::sse2_kernels, 1);
}
void blur_transparent_adjacent_bpp1_avx2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run(image, radius, filter_kernels::avx2_kernels, 1);
}
void blur_transparent_adjacent_bpp1_sse2_simple1(image_unified<image_simple<1>>& image, int radius)
{
    run(image, radius, filter_kernels::sse2_kernels, 1);
}
void blur_transparent_adjacent_bpp1_avx2_simple1(image_unified<image_simple<1>>& image, int radius)
{
    run(image, radius, filter_kernels::avx2_kernels, 1);
}
void blur_transparent_adjacent_bpp4_sse2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run(image, radius, filter_kernels::sse2_kernels, 4);
}
void blur_transparent_adjacent_bpp4_avx2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run(image, radius, filter_kernels::avx2_kernels, 4);
}
void blur_transparent_adjacent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& image, int radius)
{
    run(image, radius, filter_kernels::sse2_kernels, 4);
}
void blur_transparent_adjacent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& image, int radius)
{
    run(image, radius, filter_kernels::avx2_kernels, 4);
}
void blur_transparent_adjacent_bpp4_sse2_simple4(image_unified<image_simple<4>>& image, int radius)
{
    run(image, radius, filter_kernels::sse2_kernels, 4);
}
void blur_transparent_adjacent_bpp4_avx2_simple4(image_unified<image_simple<4>>& image, int radius)
{
    run(image, radius, filter_kernels::avx2_kernels, 4);
}

namespace
{
// Entries go by position. Variants of one image type share a signature, so swapping their SSE2 and
// AVX2 entries would still compile.
const filter_kernels::transparent_variants variants{
    blur_transparent_adjacent_bpp1_sse2_freeimage,
    blur_transparent_adjacent_bpp1_avx2_freeimage,
    blur_transparent_adjacent_bpp1_sse2_simple1,
    blur_transparent_adjacent_bpp1_avx2_simple1,
    blur_transparent_adjacent_bpp4_sse2_freeimage,
    blur_transparent_adjacent_bpp4_avx2_freeimage,
    blur_transparent_adjacent_bpp4_sse2_crossbreed,
    blur_transparent_adjacent_bpp4_avx2_crossbreed,
    blur_transparent_adjacent_bpp4_sse2_simple4,
    blur_transparent_adjacent_bpp4_avx2_simple4};
}  // namespace

template <typename Impl>
void blur_transparent_adjacent_bpp1(image_unified<Impl>& img, int radius)
{
    filter_kernels::dispatch_transparent_bpp1(variants, img, radius);
}

template <typename Impl>
void blur_transparent_adjacent_bpp4(image_unified<Impl>& img, int radius)
{
    filter_kernels::dispatch_transparent_bpp4(variants, img, radius);
}

// The template bodies are visible only in this file, so another image type needs its own
// instantiation here to link.
template void blur_transparent_adjacent_bpp1(image_unified<image_freeimage>&, int);
template void blur_transparent_adjacent_bpp1(image_unified<image_simple<1>>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_freeimage>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_crossbreed>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_simple<4>>&, int);
}  // namespace zev
