// An RGB profile with wider primaries than sRGB's and a gamma of 2.2, made
// with Little CMS: a transform from it to sRGB changes pixels.
#pragma once

#include <lcms2.h>

namespace test_support
{
// The caller closes it; the description, when given, is written as its text.
inline cmsHPROFILE open_wide_gamut_profile(const wchar_t* description = nullptr)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    if (description != nullptr)
    {
        cmsMLU* text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetWide(text, "en", "US", description);
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
        cmsMLUfree(text);
    }
    return profile;
}
}  // namespace test_support
