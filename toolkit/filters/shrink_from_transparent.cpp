/*
 * Binds the shrink filter to the transparent-filter code it takes from transparent_filter_impl.h;
 * no pixel is touched here. A dispatcher hands the table of variants to dispatch_transparent_bpp1
 * or dispatch_transparent_bpp4. Each variant fixes an image type, a kernel build and a depth, then
 * goes through run_shrink to run_transparent, which gets the filter's description in shrink_kind.
 * The tables are constant, so calls share no mutable state here.
 */
#include "toolkit/filters/shrink_from_transparent.h"

#include "toolkit/filters/transparent_filter_impl.h"

namespace zev
{
namespace
{
using filter_kernels::kernel_set;

// The passes are pointers to members of kernel_set, so this one description serves both builds:
// the kernel_set given to run_transparent decides which function runs.
constexpr filter_kernels::transparent_filter shrink_kind{
    "shrink_from_transparent_bpp1", "shrink_from_transparent_bpp4",
    " total shrink", &kernel_set::shrink_rows_bpp1, &kernel_set::shrink_columns_bpp1, true};

// The depth is an argument because Impl does not settle it: image_freeimage comes here with 1 and
// with 4.
template <typename Impl>
void run_shrink(image_unified<Impl>& image, int radius, const kernel_set& kernels, int depth)
{
    filter_kernels::run_transparent(shrink_kind, image, radius, kernels, depth);
}
}  // namespace

void shrink_from_transparent_bpp1_sse2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run_shrink(image, radius, filter_kernels::sse2_kernels, 1);
}
void shrink_from_transparent_bpp1_avx2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run_shrink(image, radius, filter_kernels::avx2_kernels, 1);
}
void shrink_from_transparent_bpp1_sse2_simple1(image_unified<image_simple<1>>& image, int radius)
{
    run_shrink(image, radius, filter_kernels::sse2_kernels, 1);
}
void shrink_from_transparent_bpp1_avx2_simple1(image_unified<image_simple<1>>& image, int radius)
{
    run_shrink(image, radius, filter_kernels::avx2_kernels, 1);
}
void shrink_from_transparent_bpp4_sse2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run_shrink(image, radius, filter_kernels::sse2_kernels, 4);
}
void shrink_from_transparent_bpp4_avx2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run_shrink(image, radius, filter_kernels::avx2_kernels, 4);
}
void shrink_from_transparent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& image, int radius)
{
    run_shrink(image, radius, filter_kernels::sse2_kernels, 4);
}
void shrink_from_transparent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& image, int radius)
{
    run_shrink(image, radius, filter_kernels::avx2_kernels, 4);
}
void shrink_from_transparent_bpp4_sse2_simple4(image_unified<image_simple<4>>& image, int radius)
{
    run_shrink(image, radius, filter_kernels::sse2_kernels, 4);
}
void shrink_from_transparent_bpp4_avx2_simple4(image_unified<image_simple<4>>& image, int radius)
{
    run_shrink(image, radius, filter_kernels::avx2_kernels, 4);
}

namespace
{
// Order matters: the sse2 and avx2 entries of a pair have the same signature, so swapping them
// would still compile.
const filter_kernels::transparent_variants shrink_variants{
    shrink_from_transparent_bpp1_sse2_freeimage,
    shrink_from_transparent_bpp1_avx2_freeimage,
    shrink_from_transparent_bpp1_sse2_simple1,
    shrink_from_transparent_bpp1_avx2_simple1,
    shrink_from_transparent_bpp4_sse2_freeimage,
    shrink_from_transparent_bpp4_avx2_freeimage,
    shrink_from_transparent_bpp4_sse2_crossbreed,
    shrink_from_transparent_bpp4_avx2_crossbreed,
    shrink_from_transparent_bpp4_sse2_simple4,
    shrink_from_transparent_bpp4_avx2_simple4};
}  // namespace

// Passes the radius on unchecked; image_unified::shrink_from_transparent has already returned for
// 0 or less and refused an image_freeimage of another depth.
template <typename Impl>
void shrink_from_transparent_bpp1(image_unified<Impl>& img, int radius)
{
    filter_kernels::dispatch_transparent_bpp1(shrink_variants, img, radius);
}

template <typename Impl>
void shrink_from_transparent_bpp4(image_unified<Impl>& img, int radius)
{
    filter_kernels::dispatch_transparent_bpp4(shrink_variants, img, radius);
}

// The template bodies are visible only here, so an Impl without a line below fails at link time.
// The one-byte form has none for image_crossbreed.
template void shrink_from_transparent_bpp1(image_unified<image_freeimage>&, int);
template void shrink_from_transparent_bpp1(image_unified<image_simple<1>>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_freeimage>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_crossbreed>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_simple<4>>&, int);
}  // namespace zev
