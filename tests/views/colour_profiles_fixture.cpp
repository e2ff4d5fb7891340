#include "colour_profiles_fixture.h"

namespace views_test
{
cmsHPROFILE wide_gamut_profile(const char* description)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return profile;
}

QByteArray profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<int>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

QByteArray srgb_bytes()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    QByteArray bytes = profile_bytes(srgb);
    cmsCloseProfile(srgb);
    return bytes;
}

QByteArray wide_gamut_bytes(const char* description)
{
    cmsHPROFILE wide = wide_gamut_profile(description);
    QByteArray bytes = profile_bytes(wide);
    cmsCloseProfile(wide);
    return bytes;
}

uint32_t transformed(cmsHTRANSFORM transform, uint32_t pixel)
{
    uint32_t out = 0;
    cmsDoTransform(transform, &pixel, &out, 1);
    return out;
}
}  // namespace views_test
