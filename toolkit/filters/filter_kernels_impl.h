// The filters' per-pixel kernels, private to this folder. Each *_simd.cpp
// file is compiled twice (see cmake/veltrim_twin_build.cmake): its code lands
// in zev::filter_kernels::baseline (SSE2) and zev::filter_kernels::avx2, and
// both builds compute the same bytes. A kernel_set holds the entry points of
// one build, so the frames around them are written once.
//
// Kernels see images as strided planes (pixel_rows) and never allocate, lock
// or start threads: the frames cut the work into bands and hand each band to
// a kernel. Every window clamps to the plane's edges, never to the band's.
#pragma once

#include <cstdint>

#include "toolkit/image/pixel.h"

namespace zev::filter_kernels
{
// Row kernels write rows first_row..last_row of dst from the same rows of src;
// column kernels write columns first_column..last_column (pixels) of dst from
// whole columns of src. Inclusive bounds, as the bands give them.
using row_kernel = void (*)(const pixel_rows& src, const pixel_rows& dst, int radius, int first_row, int last_row);
using column_kernel = void (*)(const pixel_rows& src, const pixel_rows& dst, int radius, int first_column,
                               int last_column);
// Per-pixel passes of the drop shadow over the pixels [begin, end).
using alpha_kernel = void (*)(const pixel_argb* pixels, unsigned char* alpha, int64_t begin, int64_t end);
using threshold_kernel = void (*)(unsigned char* values, int64_t begin, int64_t end);
using strength_kernel = void (*)(unsigned char* values, int64_t begin, int64_t end, float strength);
using combine_kernel = void (*)(unsigned char* shadow, const unsigned char* mask, int64_t begin, int64_t end);
using apply_kernel = void (*)(pixel_argb* pixels, const unsigned char* shadow, int64_t begin, int64_t end);

#define ZEV_FILTER_KERNEL_DECLARATIONS                                                                             \
    /* Box blur: the rounded mean of the 2r + 1 clamped window samples. */                                         \
    void box_rows_bpp1(const pixel_rows& src, const pixel_rows& dst, int radius, int first_row, int last_row);     \
    void box_rows_bpp4(const pixel_rows& src, const pixel_rows& dst, int radius, int first_row, int last_row);     \
    void box_columns_bpp1(const pixel_rows& src, const pixel_rows& dst,                                            \
                          int radius, int first_column, int last_column);                                          \
    void box_columns_bpp4(const pixel_rows& src, const pixel_rows& dst,                                            \
                          int radius, int first_column, int last_column);                                          \
    /* Blur beside transparent pixels (feathering of the alpha, or of a mask). */                                  \
    void feather_rows_bpp1(const pixel_rows& src, const pixel_rows& dst, int radius, int first_row, int last_row); \
    void feather_rows_bpp4(const pixel_rows& src, const pixel_rows& dst, int radius, int first_row, int last_row); \
    void feather_columns_bpp1(const pixel_rows& src, const pixel_rows& dst,                                        \
                              int radius, int first_column, int last_column);                                      \
    void feather_columns_bpp4(const pixel_rows& src, const pixel_rows& dst,                                        \
                              int radius, int first_column, int last_column);                                      \
    /* Shrink from transparency of a mask: 0 within the radius of a 0. */                                          \
    void shrink_rows_bpp1(const pixel_rows& src, const pixel_rows& dst, int radius, int first_row, int last_row);  \
    void shrink_columns_bpp1(const pixel_rows& src, const pixel_rows& dst,                                         \
                             int radius, int first_column, int last_column);                                       \
    /* Drop shadow passes. */                                                                                      \
    void shadow_alpha(const pixel_argb* pixels, unsigned char* alpha, int64_t begin, int64_t end);                 \
    void shadow_threshold(unsigned char* values, int64_t begin, int64_t end);                                      \
    void shadow_strength(unsigned char* values, int64_t begin, int64_t end, float strength);                       \
    void shadow_combine(unsigned char* shadow, const unsigned char* mask, int64_t begin, int64_t end);             \
    void shadow_apply(pixel_argb* pixels, const unsigned char* shadow, int64_t begin, int64_t end);

namespace baseline
{
ZEV_FILTER_KERNEL_DECLARATIONS
}
namespace avx2
{
ZEV_FILTER_KERNEL_DECLARATIONS
}
#undef ZEV_FILTER_KERNEL_DECLARATIONS

struct kernel_set
{
    row_kernel box_rows_bpp1, box_rows_bpp4;
    column_kernel box_columns_bpp1, box_columns_bpp4;
    row_kernel feather_rows_bpp1, feather_rows_bpp4;
    column_kernel feather_columns_bpp1, feather_columns_bpp4;
    row_kernel shrink_rows_bpp1;
    column_kernel shrink_columns_bpp1;
    alpha_kernel shadow_alpha;
    threshold_kernel shadow_threshold;
    strength_kernel shadow_strength;
    combine_kernel shadow_combine;
    apply_kernel shadow_apply;
};

#define ZEV_FILTER_KERNEL_SET(ns)                                                                     \
    {ns::box_rows_bpp1,        ns::box_rows_bpp4,        ns::box_columns_bpp1,    ns::box_columns_bpp4,     \
     ns::feather_rows_bpp1,    ns::feather_rows_bpp4,    ns::feather_columns_bpp1, ns::feather_columns_bpp4, \
     ns::shrink_rows_bpp1,     ns::shrink_columns_bpp1,  ns::shadow_alpha,         ns::shadow_threshold,     \
     ns::shadow_strength,      ns::shadow_combine,       ns::shadow_apply}
inline constexpr kernel_set sse2_kernels = ZEV_FILTER_KERNEL_SET(baseline);
inline constexpr kernel_set avx2_kernels = ZEV_FILTER_KERNEL_SET(avx2);
#undef ZEV_FILTER_KERNEL_SET

// The build the dispatchers choose: AVX2 when the processor has it, unless
// forced to the baseline (see zev::simd_use_avx2).
const kernel_set& chosen_kernels();
}  // namespace zev::filter_kernels
