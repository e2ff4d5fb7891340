// Which shared transforms leave every colour as it was, learnt beside the
// caller.
#include "toolkit/image/colour_identity.h"

#include <gtest/gtest.h>

namespace
{
namespace colour = zev::colour_transforms;

QByteArray linear_rgb_bytes()
{
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    QByteArray bytes = colour::profile_bytes(profile);
    cmsCloseProfile(profile);
    return bytes;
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
    const QByteArray linear = linear_rgb_bytes();
    struct row
    {
        const char* name;
        colour::recipe recipe;
        bool keeps;
    };
    const row rows[] = {
        {"sRGB to sRGB", {srgb, srgb, TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0}, true},
        {"linear RGB to sRGB", {linear, srgb, TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0}, false},
        {"sRGB to linear RGB", {srgb, linear, TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0}, false},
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
