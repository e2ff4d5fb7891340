// The per-pixel kernels of the image update, in both builds: the cases of
// the definition one by one, and random data against a plain scalar
// reference written from the formulas.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "src/pipeline/pipeline_kernels.h"
#include "src/pipeline/tint_curve_set.h"

namespace pipeline_test
{
namespace
{
using vel::kernels::band;
using vel::kernels::kernel_inputs;
using vel::kernels::kernel_set;
using zev::pixel_argb;

struct build
{
    const char* name;
    const kernel_set* kernels;
};
// Each test loops over this table and puts the name in its trace, so a failure tells which of the
// two kernel sets departs from the expected value.
const build builds[] = {{"baseline", &vel::kernels::baseline_kernels}, {"avx2", &vel::kernels::avx2_kernels}};

// Photo, planes, tables and result of width x height, owned by the test.
struct kernel_scene
{
    int width;
    int height;
    std::vector<pixel_argb> photo;
    std::vector<uint8_t> optimized, brush, polygons, stain, shadow;
    std::vector<pixel_argb> result;
    // Shared 2^24-entry tables; null: none.
    const pixel_argb* icc_lut = nullptr;
    const pixel_argb* lut = nullptr;
    vel::tint_curve_set curves = vel::tint_curve_set::identity();
    kernel_inputs inputs;
    bool polygon_plane = true;  // false: the kernels get no polygon plane

    // All planes start where they change nothing: optimized mask 255, brush, polygons and stain
    // 127, shadow 0, over an opaque black photo. The mask value is then 255 everywhere, and a test
    // sets only what it is about.
    kernel_scene(int w, int h)
        : width(w), height(h), photo(std::size_t(w) * h, pixel_argb(0xFF000000u)), optimized(std::size_t(w) * h, 255),
          brush(std::size_t(w) * h, 127), polygons(std::size_t(w) * h, 127), stain(std::size_t(w) * h, 127),
          shadow(std::size_t(w) * h, 0), result(std::size_t(w) * h, pixel_argb(0u))
    {
        // The order is top, bottom, left, right, unlike band, which is left, top, right, bottom.
        // The bounds are inclusive, so h and w lie one past the last pixel and cut nothing off.
        inputs.crop = {0, double(h), 0, w};
    }

    // The inputs pointing at this scene's buffers.
    kernel_inputs& wired()
    {
        // The pointers are set again for every run because scenes are copied. A copy's inputs
        // still hold the addresses of the scene it came from, and without this the kernels would
        // read that scene's buffers.
        inputs.photo.data = photo.data();
        inputs.photo.width = width;
        inputs.photo.height = height;
        inputs.photo.pitch = int64_t(width) * 4;
        inputs.mask_optimized = optimized.data();
        inputs.brush = brush.data();
        inputs.polygons = polygon_plane ? polygons.data() : nullptr;
        inputs.stain = stain.data();
        inputs.shadow = shadow.data();
        inputs.plane_width = width;
        inputs.icc_lut = icc_lut;
        inputs.lut = lut;
        inputs.curves = &curves;
        return inputs;
    }
    zev::pixel_rows view()
    {
        // The pitch is in bytes, four to a pixel with no padding between rows, as for the photo
        // above.
        return {reinterpret_cast<unsigned char*>(result.data()), width, height, int64_t(width) * 4, 4};
    }
    void run(vel::kernels::kernel kernel, band area) { kernel(wired(), view(), area); }
    // A band includes its right and bottom, hence the - 1: a 9 x 1 scene gives {0, 0, 8, 0}.
    void run(vel::kernels::kernel kernel) { run(kernel, {0, 0, width - 1, height - 1}); }
};

// A table whose entry i is colour index i turned by f, alpha 255.
std::vector<pixel_argb> colour_table(uint32_t (*f)(uint32_t))
{
    // At four bytes an entry a table takes 64 MB, so callers keep theirs in a static and build it
    // once per run.
    std::vector<pixel_argb> table(std::size_t(1) << 24);
    for (uint32_t i = 0; i < table.size(); ++i)
        table[i] = pixel_argb(f(i) | 0xFF000000u);
    return table;
}

// The lookup table used below: every channel v becomes 2 v - 1, clamped (101 gives 201).
const std::vector<pixel_argb>& doubling_lut()
{
    static const std::vector<pixel_argb> table = colour_table([](uint32_t i) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8)
        {
            // Each channel is worked out alone in int, where both ends can be clamped: 0 gives -1
            // and becomes 0, 128 gives exactly 255, and 200 gives 399 and becomes 255.
            const int v = int((i >> shift) & 0xFF);
            out |= uint32_t(std::min(255, std::max(0, 2 * v - 1))) << shift;
        }
        return out;
    });
    return table;
}

// ---- the definition's cases ----

TEST(PipelineKernels, MaskValueFollowsTheBrushOffset)
{
    struct row
    {
        uint8_t brush;
        int mask;
    };
    // Brush 127 adds nothing; any other value adds 2 * (brush - 127) - 1. On 200, brush 128 adds 1
    // and 126 takes 3, so the steps beside neutral are uneven. Brush 255 adds 255 and brush 0
    // takes 255, which clamp to 255 and 0.
    for (const build& b : builds)
        for (const row& r : {row{127, 200}, row{255, 255}, row{0, 0}, row{128, 201}, row{126, 197}})
        {
            SCOPED_TRACE(testing::Message() << b.name << " brush " << int(r.brush));
            // Nine pixels make one group of eight and a tail of one, so a kernel that treats the
            // tail differently fails on the last pixel.
            kernel_scene scene(9, 1);
            std::fill(scene.optimized.begin(), scene.optimized.end(), 200);
            std::fill(scene.brush.begin(), scene.brush.end(), r.brush);
            scene.run(b.kernels->mask_view);
            for (const pixel_argb& p : scene.result)
                ASSERT_EQ(p.argb(), 0xFF000000u | uint32_t(r.mask) * 0x010101u);
        }
}

TEST(PipelineKernels, CropKeepsColumnsTenToSixteenAndItsRows)
{
    for (const build& b : builds)
    {
        SCOPED_TRACE(b.name);
        // Counted in eights, the left edge at 10 falls inside the second group, and the right edge
        // at 16 is the first column of the tail.
        kernel_scene scene(23, 5);
        // Crop (10.7, 1, 5.5, 2): rows 1 to 3, columns trunc(10.7) to trunc(16.2).
        scene.inputs.crop = {1.0, 3.0, 10, 16};
        scene.run(b.kernels->mask_view);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 23; ++x)
            {
                const bool inside = y >= 1 && y <= 3 && x >= 10 && x <= 16;
                ASSERT_EQ(scene.result[y * 23 + x].blue, inside ? 255 : 0) << x << "," << y;
            }
        // In the composite a pixel outside the crop turns transparent and keeps its colour.
        std::fill(scene.photo.begin(), scene.photo.end(), pixel_argb(0xFF336699u));
        scene.run(b.kernels->composite);
        EXPECT_EQ(scene.result[0].argb(), 0x00336699u);
        EXPECT_EQ(scene.result[2 * 23 + 12].argb(), 0xFF336699u);
    }
}

TEST(PipelineKernels, LookupTableStrength)
{
    // The position is in thousandths of a percent: 50000 is 50 percent, which is 512 of 1024, 128
    // of 256 and the factor 0.5. The three scales serve different steps and must agree on what
    // full strength is.
    EXPECT_EQ(vel::kernels::lut_strength_1024(100000), 1024);
    EXPECT_EQ(vel::kernels::lut_strength_1024(50000), 512);
    EXPECT_EQ(vel::kernels::lut_strength_256(50000), 128);
    EXPECT_EQ(vel::kernels::lut_blend_factor(50000), 0.5f);
    EXPECT_EQ(vel::kernels::lut_strength_1024(0), 0);
}

TEST(PipelineKernels, HalfStrengthLutBlendsDifferentlyInPhotoAndComposite)
{
    for (const build& b : builds)
    {
        SCOPED_TRACE(b.name);
        kernel_scene scene(11, 2);  // one group of eight and a tail, in each build
        scene.lut = doubling_lut().data();
        std::fill(scene.photo.begin(), scene.photo.end(), pixel_argb::from_rgba(101, 101, 101, 255));
        scene.inputs.lut_active = true;
        scene.inputs.lut_position = 50000;
        // The photo view blends in integers and cuts each product by itself: (101 * 128) >> 8 is
        // 50 and (201 * 128) >> 8 is 100, together 150.
        scene.run(b.kernels->photo_view);
        for (const pixel_argb& p : scene.result)
            ASSERT_EQ(p.argb(), 0xFF969696u);  // 150
        // The composite blends in floating point and rounds once: 201 * 0.5 + 101 * 0.5 is 151.
        // The difference of one between the views is part of the definition, so neither kernel may
        // borrow the other's blend.
        scene.run(b.kernels->composite);
        for (const pixel_argb& p : scene.result)
            ASSERT_EQ(p.argb(), 0xFF979797u);  // 151

        // At full strength both take the table's entry whole, so they agree again. Pixel 10 is in
        // the tail.
        scene.inputs.lut_position = 100000;
        scene.run(b.kernels->photo_view);
        EXPECT_EQ(scene.result[10].argb(), 0xFFC9C9C9u);  // 201
        scene.run(b.kernels->composite);
        EXPECT_EQ(scene.result[10].argb(), 0xFFC9C9C9u);
    }
}

TEST(PipelineKernels, PhotoViewConvertsThroughTheProfileTableAndKeepsAlpha)
{
    for (const build& b : builds)
    {
        SCOPED_TRACE(b.name);
        kernel_scene scene(10, 1);
        // The table inverts red and blue and leaves green: 0x102030 becomes 0xEF20CF. Its entries
        // are opaque, so the 0x40 in the result can only come from the photo.
        static const std::vector<pixel_argb> inverting = colour_table([](uint32_t i) { return i ^ 0x00FF00FFu; });
        scene.icc_lut = inverting.data();
        std::fill(scene.photo.begin(), scene.photo.end(), pixel_argb(0x40102030u));
        scene.curves.green[0x20] = 0x99;
        scene.inputs.tint_on = true;
        scene.run(b.kernels->photo_view);
        EXPECT_EQ(scene.result[9].argb(), 0x40EF99CFu);
    }
}

TEST(PipelineKernels, CompositeAlphaIsReducedByTheMask)
{
    struct row
    {
        uint8_t alpha;
        uint8_t mask;
        uint8_t expected;
    };
    // What the mask lacks to 255 is taken off the alpha, not multiplied in: mask 200 takes 55, so
    // alpha 100 becomes 45, and 30 stops at 0 instead of wrapping round.
    for (const build& b : builds)
        for (const row& r : {row{255, 200, 200}, row{100, 200, 45}, row{30, 200, 0}, row{255, 0, 0}})
        {
            SCOPED_TRACE(testing::Message() << b.name << " alpha " << int(r.alpha) << " mask " << int(r.mask));
            kernel_scene scene(9, 1);
            std::fill(scene.photo.begin(), scene.photo.end(), pixel_argb::from_rgba(10, 20, 30, r.alpha));
            std::fill(scene.optimized.begin(), scene.optimized.end(), r.mask);
            scene.run(b.kernels->composite);
            for (const pixel_argb& p : scene.result)
                ASSERT_EQ(p.argb(), pixel_argb::from_rgba(10, 20, 30, r.expected).argb());
        }
}

TEST(PipelineKernels, AiShadowUnderTheComposite)
{
    struct row
    {
        uint32_t pixel;
        uint8_t shadow;
        float strength;
        uint32_t expected;
    };
    const row rows[] = {
        {0x00FFFFFFu, 128, 1.0f, 0x80000000u},  // transparent over shadow: black with the shadow's alpha
        {0xFF123456u, 255, 1.0f, 0xFF123456u},  // opaque: unchanged
        {0x80C8C8C8u, 255, 1.0f, 0xFF646464u},  // alpha 128, colour 200: colour 100, alpha 255
        {0x00000000u, 200, 2.0f, 0xFF000000u},  // strength 2: the shadow's alpha saturates
        {0x00000000u, 200, -1.0f, 0x00000000u}, // a negative strength casts nothing
    };
    for (const build& b : builds)
        for (const row& r : rows)
        {
            SCOPED_TRACE(testing::Message() << b.name << " " << std::hex << r.pixel);
            kernel_scene scene(3, 1);
            // This kernel works in place on the finished composite, so the pixels go into the
            // result and the photo is not used.
            std::fill(scene.result.begin(), scene.result.end(), pixel_argb(r.pixel));
            std::fill(scene.shadow.begin(), scene.shadow.end(), r.shadow);
            scene.inputs.shadow_strength = r.strength;
            scene.run(b.kernels->ai_shadow);
            EXPECT_EQ(scene.result[1].argb(), r.expected);
        }
}

// Each highlight averages its colour with what the earlier ones left, so the last applied weighs
// half and the ones before it less. Changing the order changes the pixel even where the same
// highlights apply.
TEST(PipelineKernels, MaskViewHighlightsApplyInOrder)
{
    for (const build& b : builds)
    {
        SCOPED_TRACE(b.name);
        kernel_scene scene(12, 1);
        std::fill(scene.optimized.begin(), scene.optimized.end(), 99);
        std::fill(scene.brush.begin(), scene.brush.end(), 128);  // mask value 100, an edit
        scene.stain[4] = 0;
        scene.stain[5] = 0;
        scene.stain[11] = 0;
        scene.inputs.highlight_partial = true;
        scene.inputs.highlight_edits = true;
        scene.inputs.highlight_stains = true;
        scene.run(b.kernels->mask_view, {0, 0, 11, 0});
        const uint32_t grey = 0xFF646464u;
        const auto mean = [](uint32_t a, uint32_t c) {
            // The halved sum of all four channels at once, rounded down: shared bits plus half of
            // the differing ones. The 0x7F mask drops the bit each channel would pass to its
            // neighbour. For 100 and 255 it is 100 + (155 >> 1) = 177, as 355 / 2 is.
            return (a & c) + (((a ^ c) >> 1) & 0x7F7F7F7Fu);
        };
        // Grey 100 becomes 177, 50, 177 under magenta and then 216, 25, 88 under red.
        const uint32_t partial_then_edits = mean(mean(grey, 0xFFFF00FFu), 0xFFFF0000u);
        EXPECT_EQ(scene.result[0].argb(), partial_then_edits);
        EXPECT_EQ(scene.result[4].argb(), mean(partial_then_edits, 0xFF7FFF00u));   // even distance
        EXPECT_EQ(scene.result[5].argb(), mean(partial_then_edits, 0xFFFF7F00u));   // odd distance
        EXPECT_EQ(scene.result[11].argb(), mean(partial_then_edits, 0xFFFF7F00u));  // the tail
    }
}

TEST(PipelineKernels, PartialHighlightBounds)
{
    struct row
    {
        uint8_t value;
        bool in_mask_view;
        bool in_composite;
    };
    // The mask view marks mask values 1 to 254, the composite's highlight alphas 1 to 253. The
    // value 254 tells the two ranges apart, so they can't share one upper bound.
    for (const build& b : builds)
        for (const row& r : {row{0, false, false}, row{1, true, true}, row{253, true, true}, row{254, true, false},
                             row{255, false, false}})
        {
            SCOPED_TRACE(testing::Message() << b.name << " value " << int(r.value));
            kernel_scene scene(9, 1);
            scene.inputs.highlight_partial = true;
            std::fill(scene.optimized.begin(), scene.optimized.end(), r.value);
            scene.run(b.kernels->mask_view);
            // Magenta has no green, so a marked pixel's green is halved: 253 becomes 126 and 1
            // becomes 0.
            EXPECT_EQ(scene.result[0].green != r.value, r.in_mask_view);
            EXPECT_EQ(scene.result[8].green != r.value, r.in_mask_view);

            // The highlight kernel judges the alpha already in the result, so the mask view's
            // output is replaced here. The pixels are black, and a marked one shows red 127.
            std::fill(scene.result.begin(), scene.result.end(), pixel_argb::from_rgba(0, 0, 0, r.value));
            scene.run(b.kernels->highlight);
            EXPECT_EQ(scene.result[0].red != 0, r.in_composite);
            EXPECT_EQ(scene.result[8].red != 0, r.in_composite);
        }
}

// ---- random data against the formulas ----

int reference_mask(const kernel_scene& s, int x, int y)
{
    const kernel_inputs& in = s.inputs;
    if (!(in.crop.top <= y && y <= in.crop.bottom) || x < in.crop.left || x > in.crop.right)
        return 0;
    const int i = y * s.width + x;
    // Only the brush moves the value. The polygon and stain planes have no part in it and count
    // only for the highlights in reference_edits.
    const int offset = s.brush[i] == 127 ? 0 : 2 * (s.brush[i] - 127) - 1;
    return std::clamp(s.optimized[i] + offset, 0, 255);
}

uint32_t reference_mean(uint32_t pixel, uint32_t colour)
{
    // Alpha is averaged like the colours. The highlight colours are opaque, so a pixel of alpha
    // 200 rises to 227, while an opaque one stays at 255.
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((pixel >> shift) & 0xFF) + ((colour >> shift) & 0xFF)) / 2) << shift;
    return out;
}

uint32_t reference_edits(const kernel_scene& s, int x, int y, int left, uint32_t pixel)
{
    const int i = y * s.width + x;
    if (s.inputs.highlight_edits && (s.brush[i] != 127 || s.polygons[i] != 127))
        pixel = reference_mean(pixel, 0xFFFF0000u);
    // The stripes count from the band's left edge, not the photo's: with left 13, column 13 is
    // even and takes the first colour. The same pixel can so change colour when another band is
    // asked for.
    if (s.inputs.highlight_stains && s.stain[i] != 127)
        pixel = reference_mean(pixel, (x - left) % 2 == 0 ? 0xFF7FFF00u : 0xFFFF7F00u);
    return pixel;
}

pixel_argb reference_tint(const kernel_scene& s, pixel_argb p)
{
    if (!s.inputs.tint_on)
        return p;
    return pixel_argb::from_rgba(s.curves.red[p.red], s.curves.green[p.green], s.curves.blue[p.blue], p.alpha);
}

uint32_t index_of(pixel_argb p)
{
    return p.argb() & 0xFFFFFFu;
}

// The profile table's entry; without a table the colour itself, opaque.
pixel_argb reference_icc(const kernel_scene& s, uint32_t index)
{
    return s.icc_lut != nullptr ? s.icc_lut[index] : pixel_argb(index | 0xFF000000u);
}

// The steps run in a fixed order: lookup table, profile table, alpha, tint. The lookup result is
// the index into the profile table, and the curves act on the converted colour, so swapping steps
// gives other colours.
pixel_argb reference_photo(const kernel_scene& s, pixel_argb c)
{
    const kernel_inputs& in = s.inputs;
    const float percent = float(in.lut_position / 1000.0);
    pixel_argb o;
    if (!in.lut_active)
        o = reference_icc(s, index_of(c));
    else if (int(percent / 100 * 1024) == 1024)
        o = reference_icc(s, index_of(s.lut[index_of(c)]));
    else
    {
        // Position 37500 is 37.5 percent, giving strength 96 and rest 160. Channels 101 and 201
        // then mix to 63 + 75 = 138, each product cut before the sum.
        const int strength = int(std::round(percent * 256 / 100));
        const pixel_argb l = s.lut[index_of(c)];
        const int rest = strength > 256 ? 0 : 256 - strength;
        const auto mix = [&](int ck, int lk) { return std::min(255, ((ck * rest) >> 8) + ((lk * strength) >> 8)); };
        const pixel_argb m = pixel_argb::from_rgba(mix(c.red, l.red), mix(c.green, l.green), mix(c.blue, l.blue));
        o = reference_icc(s, index_of(m));
    }
    // The indexes drop the photo's alpha, so it is brought back here, scaled by the entry's own.
    // With an opaque entry it comes out unchanged: 64 * 255 is 16320, which gives 64.
    o.alpha = uint8_t(int(float(c.alpha * o.alpha) * 0.003921569f));
    return reference_tint(s, o);
}

// Unlike the photo view, the composite never goes through the profile table. The mask is applied
// last, because the lookup step also changes alpha and would otherwise undo part of the masking.
pixel_argb reference_composite(const kernel_scene& s, int x, int y)
{
    const kernel_inputs& in = s.inputs;
    pixel_argb c = s.photo[y * s.width + x];
    if (in.lut_active)
    {
        const float percent = float(in.lut_position / 1000.0);
        const pixel_argb l = s.lut[index_of(c)];
        // At full strength the entry replaces the pixel with its alpha, so a half transparent
        // photo pixel turns opaque before the mask acts. Below that alpha is blended too: at 37.5
        // percent, alpha 100 and an entry's 255 give 158.
        if (int(percent / 100 * 1024) == 1024)
            c = l;
        else
        {
            const float f = percent / 100;
            const auto mix = [&](int ck, int lk) {
                return uint8_t(std::clamp(int(std::nearbyint(float(lk) * f + float(ck) * (1 - f))), 0, 255));
            };
            c = pixel_argb::from_rgba(mix(c.red, l.red), mix(c.green, l.green), mix(c.blue, l.blue),
                                      mix(c.alpha, l.alpha));
        }
    }
    c = reference_tint(s, c);
    // The subtraction is done in int, so it can go below zero and be caught by max; in a byte it
    // would wrap to a high alpha.
    c.alpha = uint8_t(std::max(0, c.alpha - (255 - reference_mask(s, x, y))));
    return c;
}

struct random_scene : kernel_scene
{
    band area{13, 7, 13 + 201, 7 + 97};  // odd width and height, odd start

    explicit random_scene(uint32_t seed) : kernel_scene(257, 131)
    {
        std::mt19937 random(seed);
        const auto byte = [&] { return uint8_t(random() & 0xFF); };
        // Planes mostly at their neutral values, as painted planes are.
        const auto plane_byte = [&] { return random() % 3 == 0 ? byte() : uint8_t(127); };
        for (auto& p : photo)
            p = pixel_argb(uint32_t(random()));
        for (std::size_t i = 0; i < optimized.size(); ++i)
        {
            // A quarter of the values are forced to 255, so the fully kept case turns up far more
            // often than random bytes would bring it.
            optimized[i] = random() % 4 == 0 ? 255 : byte();
            brush[i] = plane_byte();
            polygons[i] = plane_byte();
            stain[i] = plane_byte();
            shadow[i] = byte();
            // The result starts random for two reasons: the highlight and shadow kernels read it,
            // and a write outside the band shows up as a changed pixel.
            result[i] = pixel_argb(uint32_t(random()));
        }
        // The multiplier is odd, so the low 24 bits of the product differ for every index. No two
        // colours share an entry, and a wrong index can't pass by landing on an equal one.
        static const std::vector<pixel_argb> scrambling =
            colour_table([](uint32_t i) { return (i * 2654435761u) & 0xFFFFFFu; });
        icc_lut = scrambling.data();
        lut = doubling_lut().data();
        // Each channel has a curve of its own, so reading red through blue's curve, for example,
        // shows.
        for (int i = 0; i < 256; ++i)
        {
            curves.red[i] = uint8_t(255 - i);
            curves.green[i] = uint8_t(i / 2);
            curves.blue[i] = uint8_t(std::min(255, i + 40));
        }
        // The columns of area, 13 to 214, cross both crop edges at 20 and 190, while its rows, 7
        // to 104, lie within the crop's.
        inputs.crop = {5.5, 120.25, 20, 190};
        inputs.lut_active = true;
        inputs.lut_position = 37500;
        inputs.tint_on = true;
        inputs.highlight_partial = true;
        inputs.highlight_edits = true;
        inputs.highlight_stains = true;
        // Above 1, so that strong shadows saturate: 196 gives 254, and from 197 on the product is
        // cut to 255.
        inputs.shadow_strength = 1.3f;
    }
};

template <typename Reference>
void expect_kernel_matches(vel::kernels::kernel kernel, const random_scene& before, band area, Reference reference,
                           const char* what)
{
    // The kernel runs on a copy. The references read the scene as it was before, which matters for
    // the kernels that overwrite the result they read.
    random_scene scene = before;
    scene.run(kernel, area);
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
        {
            const bool inside = y >= area.top && y <= area.bottom && x >= area.left && x <= area.right;
            const uint32_t expected = inside ? reference(x, y) : before.result[y * scene.width + x].argb();
            ASSERT_EQ(scene.result[y * scene.width + x].argb(), expected) << what << " at " << x << "," << y;
        }
}

// A photo without polygons has no polygon plane: the kernels read it as 127
// everywhere.
TEST(PipelineKernels, WithoutAPolygonPlaneEveryPixelIsUntouchedByPolygons)
{
    random_scene with_plane(23);
    std::fill(with_plane.polygons.begin(), with_plane.polygons.end(), uint8_t(127));
    // Copied after the fill, so the two scenes differ only in whether the kernels get the plane,
    // down to the random result they start from.
    random_scene without_plane = with_plane;
    without_plane.polygon_plane = false;
    for (const build& b : builds)
        for (const auto& [name, kernel] : {std::pair{"mask view", b.kernels->mask_view},
                                           std::pair{"composite", b.kernels->composite}})
        {
            SCOPED_TRACE(testing::Message() << b.name << " " << name);
            random_scene expected = with_plane;
            random_scene scene = without_plane;
            expected.run(kernel, expected.area);
            scene.run(kernel, scene.area);
            // Whole results are compared; outside the band both still hold the same starting
            // pixels.
            ASSERT_TRUE(scene.result == expected.result);
        }
}

TEST(PipelineKernels, RandomDataMatchesTheFormulasInBothBuilds)
{
    // The three positions are a partial blend, full strength and no lookup table. Position 0
    // switches the table off below instead of blending at strength 0.
    for (const int lut_position : {37500, 100000, 0})
    {
        random_scene scene(7 + lut_position);
        scene.inputs.lut_position = lut_position;
        scene.inputs.lut_active = lut_position != 0;
        const band area = scene.area;
        const int left = area.left;
        const random_scene& s = scene;
        for (const build& b : builds)
        {
            SCOPED_TRACE(testing::Message() << b.name << " lut position " << lut_position);
            expect_kernel_matches(b.kernels->photo_view, s, {0, area.top, s.width - 1, area.bottom},
                                  [&](int x, int y) { return reference_photo(s, s.photo[y * s.width + x]).argb(); },
                                  "photo view");
            expect_kernel_matches(b.kernels->mask_view, s, area, [&](int x, int y) {
                const uint32_t m = uint32_t(reference_mask(s, x, y));
                uint32_t p = 0xFF000000u | m * 0x010101u;
                if (m >= 1 && m <= 254)
                    p = reference_mean(p, 0xFFFF00FFu);
                return reference_edits(s, x, y, left, p);
            }, "mask view");
            expect_kernel_matches(b.kernels->composite, s, area,
                                  [&](int x, int y) { return reference_composite(s, x, y).argb(); }, "composite");
            expect_kernel_matches(b.kernels->highlight, s, area, [&](int x, int y) {
                uint32_t p = s.result[y * s.width + x].argb();
                // The range is that of the composite's highlight, ending at 253, and it goes by
                // the alpha in the result before the kernel ran.
                if ((p >> 24) >= 1 && (p >> 24) <= 253)
                    p = reference_mean(p, 0xFFFF00FFu);
                return reference_edits(s, x, y, left, p);
            }, "highlight");
            expect_kernel_matches(b.kernels->ai_shadow, s, area, [&](int x, int y) {
                pixel_argb p = s.result[y * s.width + x];
                const int sa = std::min(255, int(float(s.shadow[y * s.width + x]) * s.inputs.shadow_strength));
                const float a = float(p.alpha) / 255;
                // With alpha in steps of 1/255 the two thresholds pick out exactly 255 and 0:
                // alpha 254 is 0.996 and alpha 1 is 0.0039. Leaving early at 0 also keeps 1 / t
                // from dividing by zero where there is no shadow either.
                if (a > 0.999f)
                    return p.argb();
                if (a < 0.001f)
                    return uint32_t(sa) << 24;
                // The pixel lies over a black shadow, and t is their joint alpha. Black adds no
                // colour, so a channel is only weighted by a / t. Colour 200 at alpha 128 over
                // shadow 128 gives t = 0.752, colour 133 and alpha 191.
                const float t = a + (float(sa) / 255) * (1 - a);
                // The values are cut, not rounded, so a tiny difference in the float product can
                // move a channel by one. The order of the factors counts.
                const auto channel = [&](int v) { return uint8_t(int(float(v) * a * (1 / t))); };
                return pixel_argb::from_rgba(channel(p.red), channel(p.green), channel(p.blue),
                                             uint8_t(int(t * 255)))
                    .argb();
            }, "ai shadow");
        }
    }
}

// Photos whose profile converts as the screen's have no profile table, and a
// photo without a lookup table is the view of every step: each road through
// the photo view (table or none, lookup table off, whole or partial, tint on
// or off) against the formula, with every alpha, in both builds.
TEST(PipelineKernels, PhotoViewWithAndWithoutTheProfileTable)
{
    for (const bool profile_table : {true, false})
        for (const int lut_position : {0, 100000, 37500})
            for (const bool tint : {false, true})
            {
                random_scene scene(31 + lut_position);
                // The reference then takes the colour itself as an opaque entry, so the photo's
                // alpha must still come through.
                if (!profile_table)
                    scene.icc_lut = nullptr;
                scene.inputs.lut_position = lut_position;
                scene.inputs.lut_active = lut_position != 0;
                scene.inputs.tint_on = tint;
                const random_scene& s = scene;
                for (const build& b : builds)
                {
                    SCOPED_TRACE(testing::Message() << b.name << (profile_table ? " with" : " without")
                                                    << " profile table, lut position " << lut_position
                                                    << (tint ? ", tinted" : ""));
                    expect_kernel_matches(
                        b.kernels->photo_view, s, s.area,
                        [&](int x, int y) { return reference_photo(s, s.photo[y * s.width + x]).argb(); },
                        "photo view");
                }
            }
}

// A region update asks for the photo view of a part of the rows only: the
// band's columns are written, from an odd column on, with tails of every
// length, and nothing beside them.
TEST(PipelineKernels, PhotoViewWritesTheBandsColumnsOnly)
{
    random_scene scene(21);
    const random_scene& s = scene;
    // The short bands take the edges: columns 1 to 9 are a group of eight and one more, in the
    // first row. Columns 250 to 256 are seven pixels ending at the last one of the buffer, where
    // writing a full group of eight would run past its end.
    for (const build& b : builds)
        for (const band area : {band{13, 7, 13 + 201, 7 + 97}, band{1, 0, 9, 0}, band{250, 130, 256, 130}})
        {
            SCOPED_TRACE(testing::Message() << b.name << " columns " << area.left << " to " << area.right);
            expect_kernel_matches(b.kernels->photo_view, s, area,
                                  [&](int x, int y) { return reference_photo(s, s.photo[y * s.width + x]).argb(); },
                                  "photo view");
        }
}
}  // namespace
}  // namespace pipeline_test
