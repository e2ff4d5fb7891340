// Which shared transforms leave every colour as it was, learnt beside the
// caller.
#include "toolkit/image/colour_identity.h"

#include <gtest/gtest.h>

#include "tests/support/wide_gamut_profile.h"

namespace
{
namespace colour = zev::colour_transforms;

QByteArray owned_profile_bytes(cmsHPROFILE profile)
{
    QByteArray bytes = colour::profile_bytes(profile);
    cmsCloseProfile(profile);
    return bytes;
}

// sRGB but for its red curve: a table of sRGB's values whose top entry is
// lower, so that of every colour only those of red 255 come out changed.
QByteArray srgb_but_the_brightest_red_bytes()
{
    const cmsFloat64Number srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* parametric = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    cmsUInt16Number table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = cmsEvalToneCurve16(parametric, cmsUInt16Number(i * 257));
    table[255] = 60000;
    cmsToneCurve* red = cmsBuildTabulatedToneCurve16(nullptr, 256, table);
    cmsToneCurve* curves[3] = {red, parametric, parametric};
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(red);
    cmsFreeToneCurve(parametric);
    return owned_profile_bytes(profile);
}

// The verdict once the check the first question started has ended.
bool settled_verdict(const colour::shared_transform& transform)
{
    colour::keeps_every_colour(transform);
    colour::wait_for_colour_checks();
    return colour::keeps_every_colour(transform);
}

TEST(ColourIdentity, OnlyATransformThatGivesEveryColourBackIsToldSo)
{
    const QByteArray srgb = colour::srgb_bytes();
    const QByteArray wide = owned_profile_bytes(test_support::open_wide_gamut_profile());
    const QByteArray red_top = srgb_but_the_brightest_red_bytes();
    struct row
    {
        const char* name;
        colour::recipe recipe;
        bool keeps;
    };
    const row rows[] = {
        {"sRGB to sRGB", {srgb, srgb, TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0}, true},
        {"wide gamut to sRGB", {wide, srgb, TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0}, false},
        {"sRGB to wide gamut", {srgb, wide, TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0}, false},
        // Only the last colours converted differ.
        {"sRGB but the brightest red to sRGB", {red_top, srgb, TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0}, false},
        // Pixels of another layout are not what the check converts.
        {"sRGB to sRGB, 16-bit samples", {srgb, srgb, TYPE_RGBA_16, TYPE_RGBA_16, INTENT_PERCEPTUAL, 0}, false},
    };
    for (const row& r : rows)
    {
        const colour::outcome built = colour::shared(r.recipe);
        ASSERT_NE(built.get(), nullptr) << r.name;
        EXPECT_EQ(settled_verdict(built.transform), r.keeps) << r.name;
    }
    EXPECT_FALSE(colour::keeps_every_colour(nullptr));
}

TEST(ColourIdentity, TheAnswerIsNoUntilTheCheckHasEndedAndIsKeptWhileTheTransformLives)
{
    const QByteArray srgb = colour::srgb_bytes();
    // Flags of their own: a transform no other test asked about.
    colour::shared_transform transform =
        colour::shared({srgb, srgb, TYPE_BGRA_8, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC, 0}).transform;
    ASSERT_NE(transform, nullptr);
    EXPECT_FALSE(colour::keeps_every_colour(transform));
    colour::wait_for_colour_checks();
    EXPECT_TRUE(colour::keeps_every_colour(transform));
    EXPECT_TRUE(colour::keeps_every_colour(transform));
}
}  // namespace
