/*
 * Checks the artificial shadow, which works in place on four-byte pixels, against a plain
 * reference and hand-computed pixels. The SSE2 and AVX2 builds are called directly through an
 * image view at several band counts, while the image value's own operation is run on the
 * FreeImage, Qt-backed and simple kinds. Source images come mostly from subject, whose alpha forms
 * a disc over random colours. Further tests cover padded rows, strengths that change nothing, the
 * one-byte assertion and shared Qt pixels.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter_fixture.h"
#include "toolkit/filters/shadow_artificial.h"

namespace
{
using namespace filter_test;

// A subject: an opaque disc with a soft rim on a transparent background.
bytes_image subject(int width, int height)
{
    bytes_image image = random_image(width, height, 4, 21);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Distances are measured in half pixels so that the centre stays an integer for even
            // and odd sizes; r is therefore three eighths of the shorter side in whole pixels.
            const int dx = 2 * x - width, dy = 2 * y - height;
            const int d2 = dx * dx + dy * dy, r = std::min(width, height) * 3 / 4;
            // Rim alpha follows the column, not the distance, and wraps at 256: column 40 gives
            // 280, stored as 24. Tiny sizes lose the opaque core: 7x3 has r = 2 and only four rim
            // pixels, of alpha 21 and 28, and 1x1 is fully transparent.
            image.at(x, y, 3) = d2 < r * r / 2 ? 255 : d2 < r * r ? static_cast<uint8_t>(x * 7) : 0;
        }
    return image;
}

// Holds one set of arguments in the order the filter and shadow_reference take them. All five are
// floats, so a swapped pair would still compile.
struct shadow_values
{
    float strength, shadow_blur, mask_blur, vertical_offset, mask_spread;
};

using shadow_function = void (*)(zev::image_access<zev::pixel_argb>, float, float, float, float, float);

TEST(ShadowArtificial, BothBuildsMatchTheReferenceOnEveryKind)
{
    // A positive vertical_offset raises the mask and a negative one lowers it, as a share of the
    // height; at 1.5 it leaves the image entirely.
    const std::vector<shadow_values> cases = {
        {0.8f, 0.02f, 0.0133f, 0.01f, 0.035f},   // the pipeline's usual proportions
        {2.5f, 0.1f, 0.05f, -0.05f, 0.2f},       // lowered mask, strong shadow
        {1.0f, 0.001f, 0.001f, 1.5f, 0.001f},    // no blur at all, mask shifted out
        {0.3f, 3.0f, 0.0f, 0.2f, 0.0f},          // radius beyond the image
    };
    const int sizes[][2] = {{1, 1}, {7, 3}, {33, 17}, {57, 91}};
    std::vector<std::pair<const char*, shadow_function>> builds = {{"sse2", zev::shadow_artificial_sse2}};
    // The AVX2 build may only be called where the processor has those instructions; elsewhere the
    // call would stop the whole test program.
    if (has_avx2())
        builds.push_back({"avx2", zev::shadow_artificial_avx2});
    for (const auto& size : sizes)
        for (const auto& v : cases)
        {
            const bytes_image source = subject(size[0], size[1]);
            const bytes_image expected =
                shadow_reference(source, v.strength, v.shadow_blur, v.mask_blur, v.vertical_offset, v.mask_spread);
            for (const auto& build : builds)
                for (int bands : {1, 3})
                {
                    // The setting lasts for this pass of the loop only, so the runs through the
                    // image value below use the default band count. The image is converted anew
                    // each time because the filter overwrites it.
                    band_count count(bands);
                    auto image = to_image<simple4>(source);
                    build.second(image.impl.to_image_access_argb32(), v.strength, v.shadow_blur, v.mask_blur,
                                 v.vertical_offset, v.mask_spread);
                    EXPECT_EQ(difference(expected, from_image(image)), "")
                        << build.first << " on " << size[0] << "x" << size[1] << ", strength " << v.strength;
                }
            // Through the image value's operation, on every four-byte kind.
            auto photo = to_image<image_freeimage>(source);
            photo.shadow_artificial(v.strength, v.shadow_blur, v.mask_blur, v.vertical_offset, v.mask_spread);
            EXPECT_EQ(difference(expected, from_image(photo)), "") << "FreeImage";
            auto shown = to_image<image_crossbreed>(source);
            shown.shadow_artificial(v.strength, v.shadow_blur, v.mask_blur, v.vertical_offset, v.mask_spread);
            EXPECT_EQ(difference(expected, from_image(shown)), "") << "Qt-backed";
        }
}

TEST(ShadowArtificial, ExtraPixelsAfterEachRowAreSteppedOverAndKept)
{
    // Thirteen pixels are no multiple of the 4 or 8 that one SSE2 or AVX2 register holds, so each
    // row ends in a partial group. A full-width store there would overwrite the three extra
    // pixels.
    const int width = 13, height = 9, extra = 3;
    const shadow_values v{0.8f, 0.05f, 0.03f, 0.1f, 0.1f};
    const bytes_image source = subject(width, height);
    const bytes_image expected =
        shadow_reference(source, v.strength, v.shadow_blur, v.mask_blur, v.vertical_offset, v.mask_spread);
    std::vector<std::pair<const char*, shadow_function>> builds = {{"sse2", zev::shadow_artificial_sse2}};
    if (has_avx2())
        builds.push_back({"avx2", zev::shadow_artificial_avx2});
    const zev::pixel_argb marker(0x12345678u);
    for (const auto& build : builds)
        for (int bands : {1, 4})
        {
            band_count count(bands);
            std::vector<zev::pixel_argb> padded(static_cast<size_t>((width + extra) * height), marker);
            // The row step is given in bytes: 16 pixels of 4 bytes, 64 in all, of which only the
            // first 52 belong to the image.
            const zev::image_access<zev::pixel_argb> view{padded.data(), width, height, int64_t(width + extra) * 4};
            for (int y = 0; y < height; ++y)
                std::memcpy(view.row(y), source.bytes.data() + y * width * 4, static_cast<size_t>(width) * 4);
            build.second(view, v.strength, v.shadow_blur, v.mask_blur, v.vertical_offset, v.mask_spread);
            bytes_image result(width, height, 4);
            for (int y = 0; y < height; ++y)
            {
                std::memcpy(&result.at(0, y), view.row(y), static_cast<size_t>(width) * 4);
                // The extra pixels must still hold the marker; had they been read as image
                // content, the comparison with the reference below could differ instead.
                for (int x = width; x < width + extra; ++x)
                    EXPECT_EQ(view.row(y)[x], marker) << build.first << " row " << y;
            }
            EXPECT_EQ(difference(expected, result), "") << build.first << ", " << bands << " bands";
        }
}

TEST(ShadowArtificial, WorkedExamples)
{
    // Every pixel opaque: nothing changes, whatever the values.
    bytes_image opaque = random_image(9, 6, 4, 3);
    for (int i = 3; i < static_cast<int>(opaque.bytes.size()); i += 4)
        opaque.bytes[i] = 255;
    auto image = to_image<simple4>(opaque);
    image.shadow_artificial(1.0f, 0.1f, 0.05f, 0.02f, 0.1f);
    EXPECT_EQ(from_image(image), opaque);

    // Fully transparent: every byte 0.
    auto clear = to_image<simple4>(random_image(9, 6, 4, 3));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            clear.impl.row(y)[x][3] = 0;
    clear.shadow_artificial(1.0f, 0.1f, 0.05f, 0.02f, 0.1f);
    EXPECT_EQ(from_image(clear), bytes_image(9, 6, 4, 0));

    // Alpha 128 where no shadow falls: colours are multiplied by 128 / 255.
    bytes_image half(3, 3, 4, 200);
    for (int i = 3; i < static_cast<int>(half.bytes.size()); i += 4)
        half.bytes[i] = 128;
    auto halfway = to_image<simple4>(half);
    // The mask is the unshifted alpha widened to 255: it covers the shadow.
    halfway.shadow_artificial(1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // 200 * 128 / 255 is 100.4, cut to 100. Alpha stays 128 because the mask removes the whole
    // shadow.
    EXPECT_EQ(from_image(halfway).at(1, 1, 0), 100);
    EXPECT_EQ(from_image(halfway).at(1, 1, 3), 128);
}

TEST(ShadowArtificial, AnEmptyMaskAddsTheWholeShadow)
{
    // Lifted by the full height, the mask is empty: alpha 100 plus a shadow
    // of 200 (strength 2) saturates at 255.
    bytes_image image(4, 4, 4, 10);
    for (int i = 3; i < static_cast<int>(image.bytes.size()); i += 4)
        image.bytes[i] = 100;
    auto shown = to_image<image_crossbreed>(image);
    shown.shadow_artificial(2.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    const bytes_image result = from_image(shown);
    // 100 + 200 would be 300, so the sum is capped at 255. The shadow adds no colour: the colour
    // byte is only scaled by its own alpha, 10 * 100 / 255 = 3.
    EXPECT_EQ(result.at(2, 2, 3), 255);
    EXPECT_EQ(result.at(2, 2, 0), 10 * 100 / 255);
}

TEST(ShadowArtificial, NoStrengthNoChangeAndOneByteImagesAssert)
{
    const bytes_image source = subject(12, 8);
    // NaN compares false with everything, so an early exit written as strength <= 0 would let it
    // through; it has to count as no strength.
    for (float strength : {0.0f, -1.0f, std::nanf("")})
    {
        auto image = to_image<simple4>(source);
        image.shadow_artificial(strength, 0.1f, 0.1f, 0.1f, 0.1f);
        EXPECT_EQ(from_image(image), source);
    }
    zev::image_unified<simple1> mask(4, 4, true);
    try
    {
        // Strength 0 would otherwise change nothing, so this shows that the pixel size is asserted
        // before the strength is looked at. The assertion throws a std::string, hence the catch
        // type.
        mask.shadow_artificial(0.0f, 0.1f, 0.1f, 0.1f, 0.1f);
        FAIL() << "no assertion";
    }
    catch (const std::string& text)
    {
        EXPECT_NE(text.find("assert \"bytes_per_pixel()==4\" failed"), std::string::npos) << text;
    }
}

TEST(ShadowArtificial, AQtImageSharingItsPixelsIsDetachedFirst)
{
    const bytes_image source = subject(16, 12);
    auto shown = to_image<image_crossbreed>(source);
    // This copy shares the pixel buffer with shown.impl, so it keeps the source bytes only if the
    // filter detaches before writing.
    const QImage other = shown.impl;
    shown.shadow_artificial(1.0f, 0.05f, 0.05f, 0.05f, 0.05f);
    EXPECT_EQ(from_image(zev::image_unified<image_crossbreed>{image_crossbreed(other)}), source);
}
}  // namespace
