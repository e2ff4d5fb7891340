/*
 * Compares a display colour table with the transform it is built from, then applies such a table
 * to a whole image. A pair of profiles becomes a transform, the transform fills the table, and
 * pixels are looked up by their 24 colour bits. A missing or unsuitable profile gives a null
 * transform, which the table builder accepts by writing opaque, unchanged colours; an empty table
 * in turn makes the conversion a plain copy.
 */
#include "src/views/display_colour.h"

#include <cstdint>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "colour_profiles_fixture.h"

namespace
{
struct profiles
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE wide = views_test::wide_gamut_profile();
    ~profiles()
    {
        cmsCloseProfile(srgb);
        cmsCloseProfile(wide);
    }
};

uint32_t word(const zev::pixel_argb& pixel)
{
    return pixel.argb();
}

TEST(DisplayColour, TableEntriesEqualSinglePixelTransforms)
{
    profiles p;
    // Owns the transform behind the raw handle taken next, so it has to stay in scope until the
    // last cmsDoTransform of the loop.
    const zev::colour_transforms::shared_transform shared = views::create_display_transform(p.srgb, p.wide);
    cmsHTRANSFORM transform = shared.get();
    ASSERT_NE(transform, nullptr);
    std::vector<zev::pixel_argb> table;
    views::build_colour_table(table, transform);
    ASSERT_EQ(table.size(), size_t(views::colour_table_entries));
    int differing = 0;
    // A step of 65536 - 15 gives 257 samples. Blue drops by 15 (modulo 256) at each one while red
    // climbs through its range, so the samples don't share one blue value.
    for (uint32_t colour = 0; colour < (1u << 24); colour += 65521)
    {
        const uint32_t in = 0xFF000000u | colour;
        uint32_t expected = 0;
        cmsDoTransform(transform, &in, &expected, 1);
        EXPECT_EQ(word(table[colour]), expected) << std::hex << colour;
        differing += expected != in;
    }
    EXPECT_GT(differing, 0);  // the profiles differ, so the table is no identity
}

TEST(DisplayColour, NoTransformOrNoProfileGivesTheIdentity)
{
    profiles p;
    EXPECT_EQ(views::create_display_transform(p.srgb, nullptr), nullptr);
    EXPECT_EQ(views::create_display_transform(nullptr, p.wide), nullptr);
    // A grey photo profile cannot convert colour pixels: no transform, no error.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    EXPECT_EQ(views::create_display_transform(grey, p.srgb), nullptr);
    cmsCloseProfile(grey);
    std::vector<zev::pixel_argb> table;
    views::build_colour_table(table, nullptr);
    for (uint32_t colour : {0u, 1u, 0x123456u, 0xFFFFFFu})
        EXPECT_EQ(word(table[colour]), 0xFF000000u | colour);
}

TEST(DisplayColour, ConversionLooksUpColoursKeepsAlphaAndTakesTheNewSize)
{
    profiles p;
    std::vector<zev::pixel_argb> table;
    views::build_colour_table(table, views::create_display_transform(p.srgb, p.wide).get());

    QImage composed(7, 3, QImage::Format_ARGB32);  // a width that leaves a tail after groups of four
    for (int y = 0; y < composed.height(); ++y)
        for (int x = 0; x < composed.width(); ++x)
            composed.setPixel(x, y, qRgba(30 * x, 80 * y, 200, x == 0 ? 0 : 40 * x));
    QImage out(2, 2, QImage::Format_ARGB32);
    views::convert_through_table(composed, out, table);
    ASSERT_EQ(out.size(), composed.size());
    for (int y = 0; y < composed.height(); ++y)
        for (int x = 0; x < composed.width(); ++x)
        {
            // Pixel (1, 1) is 0x281E50C8: the table is read at 0x1E50C8 and the alpha 0x28 must
            // come through as it was.
            const uint32_t in = composed.pixel(x, y);
            EXPECT_EQ(out.pixel(x, y), (in & 0xFF000000u) | (word(table[in & 0xFFFFFFu]) & 0xFFFFFFu)) << x << "," << y;
        }

    // Without a table: an unchanged copy.
    QImage copy;
    views::convert_through_table(composed, copy, {});
    EXPECT_EQ(copy, composed);
}
}  // namespace
