// RGB profiles of a gamma of 2.2 made with Little CMS; the wide one has
// wider primaries than sRGB's: a transform from it to sRGB changes pixels.
#pragma once

#include <lcms2.h>

namespace test_support
{
// An RGB profile of the given primaries, D65's white and a gamma of 2.2;
// the caller closes it. The description, when given, is written as its text.
inline cmsHPROFILE open_gamma_22_profile(const cmsCIExyYTRIPLE& primaries, const wchar_t* description = nullptr)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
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

// The caller closes it; the description, when given, is written as its text.
inline cmsHPROFILE open_wide_gamut_profile(const wchar_t* description = nullptr)
{
    const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
    return open_gamma_22_profile(primaries, description);
}
}  // namespace test_support
