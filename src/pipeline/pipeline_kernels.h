// The per-pixel kernels of the image update, one set per build of
// pipeline_kernels_simd.cpp (baseline SSE2 and AVX2, same bytes). A kernel
// fills the rows of its band in the result and reads only the photo, the
// planes and the tables; the caller cuts the work into bands.
#pragma once

#include <cstdint>

#include "toolkit/image/pixel.h"

namespace vel
{
struct tint_curve_set;
}

namespace vel::kernels
{
// Inclusive pixel bounds of a band.
struct band
{
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

// The shrink-mask rectangle as the kernels test it: row y is inside when
// top <= y <= bottom, column x when left <= x <= right.
struct crop_test
{
    double top = 0;
    double bottom = -1;
    int left = 0;
    int right = -1;
};

// Everything a kernel reads besides the result.
struct kernel_inputs
{
    zev::image_access_argb32 photo;
    // Planes of plane_width bytes per row; stain may be null when no
    // highlight reads it, polygons when no polygon was drawn (127 everywhere).
    const uint8_t* mask_optimized = nullptr;
    const uint8_t* brush = nullptr;
    const uint8_t* polygons = nullptr;
    const uint8_t* stain = nullptr;
    int plane_width = 0;
    crop_test crop;

    // 2^24-entry tables indexed by the colour index; a null icc_lut stands
    // for no conversion (the colour itself, alpha 255).
    const zev::pixel_argb* icc_lut = nullptr;
    const zev::pixel_argb* lut = nullptr;
    const tint_curve_set* curves = nullptr;

    // The lookup table: active (loaded, enabled, strength not 0 and lut set)
    // and its dial position (position / 1000 = percent).
    bool lut_active = false;
    int lut_position = 0;
    bool tint_on = false;

    bool highlight_partial = false;
    bool highlight_edits = false;
    bool highlight_stains = false;

    // AI shadow plane of the result's size and its strength.
    const uint8_t* shadow = nullptr;
    float shadow_strength = 0;
};

// Whether the photo view's pixels are the photo's own: no display table,
// lookup table or tint changes a colour, and the alpha carried through a
// table's opaque entry stays as it is.
inline bool photo_view_is_photo(const kernel_inputs& inputs)
{
    return !inputs.lut_active && inputs.icc_lut == nullptr && !inputs.tint_on;
}

// The lookup table's strength in 1024ths (1024: the table alone).
int lut_strength_1024(int lut_position);
// Its strength in 256ths for the photo view, rounded half away from zero.
int lut_strength_256(int lut_position);
// Its weight in the composite, 0 .. 1.
float lut_blend_factor(int lut_position);

using kernel = void (*)(const kernel_inputs& inputs, const zev::pixel_rows& result, band area);

#define VEL_PIPELINE_KERNEL_DECLARATIONS                                                    \
    /* View mode 0: the photo through the lookup table, the colour profile and the tint. */ \
    void photo_view(const kernel_inputs& inputs, const zev::pixel_rows& result, band area); \
    /* View mode 1: the mask value as grey, with the highlights. */                         \
    void mask_view(const kernel_inputs& inputs, const zev::pixel_rows& result, band area);  \
    /* View modes 3 and 4: the photo's colours with the mask value taken from its alpha. */ \
    void composite(const kernel_inputs& inputs, const zev::pixel_rows& result, band area);  \
    /* The AI shadow under the composite. */                                                \
    void ai_shadow(const kernel_inputs& inputs, const zev::pixel_rows& result, band area);  \
    /* The highlights over the composite. */                                                \
    void highlight(const kernel_inputs& inputs, const zev::pixel_rows& result, band area);

namespace baseline
{
VEL_PIPELINE_KERNEL_DECLARATIONS
}
namespace avx2
{
VEL_PIPELINE_KERNEL_DECLARATIONS
}
#undef VEL_PIPELINE_KERNEL_DECLARATIONS

struct kernel_set
{
    kernel photo_view;
    kernel mask_view;
    kernel composite;
    kernel ai_shadow;
    kernel highlight;
};

inline constexpr kernel_set baseline_kernels = {baseline::photo_view, baseline::mask_view, baseline::composite,
                                                baseline::ai_shadow, baseline::highlight};
inline constexpr kernel_set avx2_kernels = {avx2::photo_view, avx2::mask_view, avx2::composite, avx2::ai_shadow,
                                            avx2::highlight};

// Highlight colours; a highlighted pixel becomes the byte-wise mean of
// itself and the colour, halves dropped.
inline constexpr uint32_t highlight_partial_colour = 0xFFFF00FFu;
inline constexpr uint32_t highlight_edits_colour = 0xFFFF0000u;
inline constexpr uint32_t highlight_stains_even_colour = 0xFF7FFF00u;  // even distance from the band's left edge
inline constexpr uint32_t highlight_stains_odd_colour = 0xFFFF7F00u;
}  // namespace vel::kernels
