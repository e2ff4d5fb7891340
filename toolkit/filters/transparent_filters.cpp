// Blur beside transparent pixels and shrink from transparency: one frame and
// one set of builds and dispatchers, the filter (its one-byte passes and the
// shrink's radius cap) given as the parameter.
#include "toolkit/filters/blur_transparent_adjacent.h"
#include "toolkit/filters/shrink_from_transparent.h"

#include "toolkit/filters/transparent_filter_impl.h"

namespace zev
{
namespace
{
using filter_kernels::avx2_kernels;
using filter_kernels::kernel_set;
using filter_kernels::sse2_kernels;
using filter_kernels::transparent_filter;

// The four-byte passes take the feather kernels whatever is set here, so the two members name the
// one-byte passes alone. The cap stays off because the feather scales come from the radius: the
// full window sum is 765 at radius 1 and 1275 at radius 2, so a smaller radius would change the
// result.
constexpr transparent_filter blur_beside_transparent{
    "blur_transparent_adjacent_bpp1", "blur_transparent_adjacent_bpp4",
    " total blur", &kernel_set::feather_rows_bpp1, &kernel_set::feather_columns_bpp1, false};
// The cap is harmless here because the one-byte shrink asks only whether a window holds a zero. A
// 100 x 60 image with radius 5000 runs with radius 100, and a window of that reach already covers
// every line whole.
constexpr transparent_filter shrink_from_transparency{
    "shrink_from_transparent_bpp1", "shrink_from_transparent_bpp4",
    " total shrink", &kernel_set::shrink_rows_bpp1, &kernel_set::shrink_columns_bpp1, true};

// One build of a filter: the kernels of one instruction set at one depth.
template <const transparent_filter& kind, const kernel_set& kernels, int depth, typename Impl>
void transparent_build(image_unified<Impl>& image, int radius)
{
    // Binding filter, kernels and depth as template arguments leaves a plain function of image and
    // radius, the shape the table's pointers need. The depth must match the image's bytes per
    // pixel, since any value but 1 selects the four-byte passes. The early return for a radius of
    // 0 or less sits in the dispatchers, not here.
    filter_kernels::run_transparent(kind, image, radius, kernels, depth);
}

// Every build of a filter, as its dispatchers choose among them.
template <const transparent_filter& kind>
const filter_kernels::transparent_variants transparent_builds{
    transparent_build<kind, sse2_kernels, 1, image_freeimage>,
    transparent_build<kind, avx2_kernels, 1, image_freeimage>,
    transparent_build<kind, sse2_kernels, 1, image_simple<1>>,
    transparent_build<kind, avx2_kernels, 1, image_simple<1>>,
    transparent_build<kind, sse2_kernels, 4, image_freeimage>,
    transparent_build<kind, avx2_kernels, 4, image_freeimage>,
    transparent_build<kind, sse2_kernels, 4, image_crossbreed>,
    transparent_build<kind, avx2_kernels, 4, image_crossbreed>,
    transparent_build<kind, sse2_kernels, 4, image_simple<4>>,
    transparent_build<kind, avx2_kernels, 4, image_simple<4>>};

// The table is filled by position, and its four image_freeimage entries share one pointer type, so
// swapping two of them would compile and run the wrong build.
constexpr const filter_kernels::transparent_variants& blur_builds = transparent_builds<blur_beside_transparent>;
constexpr const filter_kernels::transparent_variants& shrink_builds = transparent_builds<shrink_from_transparency>;
}  // namespace

template <typename Impl>
void blur_transparent_adjacent_bpp1(image_unified<Impl>& img, int radius)
{
    // With radius 1, a 255 pixel beside a straight vertical edge of zeros has a row sum of 510 and
    // a mean of 170. Three such rows again sum to 510, which the column pass stretches to (510 -
    // 382.5) * 255 / 382.5 = 85.
    filter_kernels::dispatch_transparent_bpp1(blur_builds, img, radius);
}

template <typename Impl>
void blur_transparent_adjacent_bpp4(image_unified<Impl>& img, int radius)
{
    // Both passes stretch here, so the edge falls off faster than with one byte. At radius 1 the
    // same edge pixel gets alpha (510 - 382) * 255 / 383 = 85 from the rows, then a column sum of
    // 255, below 382, which clamps to 0.
    filter_kernels::dispatch_transparent_bpp4(blur_builds, img, radius);
}

template <typename Impl>
void shrink_from_transparent_bpp1(image_unified<Impl>& img, int radius)
{
    // The cleared area is a square: at radius 2 a lone zero at column 10, row 10 clears columns 8
    // to 12 of rows 8 to 12. The column pass reads zeros from the row results but masks the values
    // already in its destination, so that must still hold the original bytes.
    filter_kernels::dispatch_transparent_bpp1(shrink_builds, img, radius);
}

template <typename Impl>
void shrink_from_transparent_bpp4(image_unified<Impl>& img, int radius)
{
    // This goes through the feather kernels, so alpha fades as in the four-byte blur, and the
    // radius is passed on uncapped.
    filter_kernels::dispatch_transparent_bpp4(shrink_builds, img, radius);
}

// The template bodies live in this source file, so other files can link only to the image types
// instantiated here. One-byte images have no image_crossbreed line because the table has no slot
// for it.
template void blur_transparent_adjacent_bpp1(image_unified<image_freeimage>&, int);
template void blur_transparent_adjacent_bpp1(image_unified<image_simple<1>>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_freeimage>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_crossbreed>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_simple<4>>&, int);
template void shrink_from_transparent_bpp1(image_unified<image_freeimage>&, int);
template void shrink_from_transparent_bpp1(image_unified<image_simple<1>>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_freeimage>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_crossbreed>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_simple<4>>&, int);

// The named builds, for the tests and benchmarks that run one of them.
void (&blur_transparent_adjacent_bpp1_sse2_freeimage)(image_unified<image_freeimage>&, int) =
    transparent_build<blur_beside_transparent, sse2_kernels, 1, image_freeimage>;
// Calling an AVX2 build by name bypasses the simd_use_avx2() choice, so the caller must make sure
// the processor supports it.
void (&blur_transparent_adjacent_bpp1_avx2_freeimage)(image_unified<image_freeimage>&, int) =
    transparent_build<blur_beside_transparent, avx2_kernels, 1, image_freeimage>;
void (&blur_transparent_adjacent_bpp1_sse2_simple1)(image_unified<image_simple<1>>&, int) =
    transparent_build<blur_beside_transparent, sse2_kernels, 1, image_simple<1>>;
void (&blur_transparent_adjacent_bpp1_avx2_simple1)(image_unified<image_simple<1>>&, int) =
    transparent_build<blur_beside_transparent, avx2_kernels, 1, image_simple<1>>;
void (&blur_transparent_adjacent_bpp4_sse2_freeimage)(image_unified<image_freeimage>&, int) =
    transparent_build<blur_beside_transparent, sse2_kernels, 4, image_freeimage>;
void (&blur_transparent_adjacent_bpp4_avx2_freeimage)(image_unified<image_freeimage>&, int) =
    transparent_build<blur_beside_transparent, avx2_kernels, 4, image_freeimage>;
void (&blur_transparent_adjacent_bpp4_sse2_crossbreed)(image_unified<image_crossbreed>&, int) =
    transparent_build<blur_beside_transparent, sse2_kernels, 4, image_crossbreed>;
void (&blur_transparent_adjacent_bpp4_avx2_crossbreed)(image_unified<image_crossbreed>&, int) =
    transparent_build<blur_beside_transparent, avx2_kernels, 4, image_crossbreed>;
void (&blur_transparent_adjacent_bpp4_sse2_simple4)(image_unified<image_simple<4>>&, int) =
    transparent_build<blur_beside_transparent, sse2_kernels, 4, image_simple<4>>;
void (&blur_transparent_adjacent_bpp4_avx2_simple4)(image_unified<image_simple<4>>&, int) =
    transparent_build<blur_beside_transparent, avx2_kernels, 4, image_simple<4>>;
// The radius cap still applies to the one-byte shrink builds called by name, since it is made
// below the dispatchers.
void (&shrink_from_transparent_bpp1_sse2_freeimage)(image_unified<image_freeimage>&, int) =
    transparent_build<shrink_from_transparency, sse2_kernels, 1, image_freeimage>;
void (&shrink_from_transparent_bpp1_avx2_freeimage)(image_unified<image_freeimage>&, int) =
    transparent_build<shrink_from_transparency, avx2_kernels, 1, image_freeimage>;
void (&shrink_from_transparent_bpp1_sse2_simple1)(image_unified<image_simple<1>>&, int) =
    transparent_build<shrink_from_transparency, sse2_kernels, 1, image_simple<1>>;
void (&shrink_from_transparent_bpp1_avx2_simple1)(image_unified<image_simple<1>>&, int) =
    transparent_build<shrink_from_transparency, avx2_kernels, 1, image_simple<1>>;
// For the same image and radius, the four-byte shrink builds run the same kernels as their blur
// counterparts; only the operation name and timer label differ.
void (&shrink_from_transparent_bpp4_sse2_freeimage)(image_unified<image_freeimage>&, int) =
    transparent_build<shrink_from_transparency, sse2_kernels, 4, image_freeimage>;
void (&shrink_from_transparent_bpp4_avx2_freeimage)(image_unified<image_freeimage>&, int) =
    transparent_build<shrink_from_transparency, avx2_kernels, 4, image_freeimage>;
void (&shrink_from_transparent_bpp4_sse2_crossbreed)(image_unified<image_crossbreed>&, int) =
    transparent_build<shrink_from_transparency, sse2_kernels, 4, image_crossbreed>;
void (&shrink_from_transparent_bpp4_avx2_crossbreed)(image_unified<image_crossbreed>&, int) =
    transparent_build<shrink_from_transparency, avx2_kernels, 4, image_crossbreed>;
void (&shrink_from_transparent_bpp4_sse2_simple4)(image_unified<image_simple<4>>&, int) =
    transparent_build<shrink_from_transparency, sse2_kernels, 4, image_simple<4>>;
void (&shrink_from_transparent_bpp4_avx2_simple4)(image_unified<image_simple<4>>&, int) =
    transparent_build<shrink_from_transparency, avx2_kernels, 4, image_simple<4>>;
}  // namespace zev
