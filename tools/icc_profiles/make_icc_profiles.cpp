// Builds the ICC profiles the program embeds, with Little CMS, from the
// published definitions of their colour spaces (no vendor file is copied).
//   make_icc_profiles <output folder>
// writes AdobeRGB1998.icc, ITU-R_BT709.icc and ITU-R_BT2020.icc there. The
// bytes depend only on this source and the Little CMS version: the creation
// date is fixed.
#include <cstdio>
#include <string>
#include <vector>

#include <lcms2.h>

namespace
{
const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};

// A display profile of D65 white, the given primaries and one curve for all
// three channels, as a version 2 profile, which every application reads.
cmsHPROFILE make_rgb_profile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, const wchar_t* description)
{
    if (curve == nullptr)
        return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (profile == nullptr)
        return nullptr;
    cmsSetProfileVersion(profile, 2.1);
    const auto set_text = [profile](cmsTagSignature tag, const wchar_t* text) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetWide(mlu, "en", "US", text);
        cmsWriteTag(profile, tag, mlu);
        cmsMLUfree(mlu);
    };
    set_text(cmsSigProfileDescriptionTag, description);
    set_text(cmsSigCopyrightTag, L"No copyright, use freely");
    return profile;
}

// Adobe RGB (1998): its published primaries and a pure power curve of
// 563/256 (2.19921875).
cmsHPROFILE make_adobe_rgb()
{
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    return make_rgb_profile(primaries, cmsBuildGamma(nullptr, 563.0 / 256.0), L"Adobe RGB (1998) compatible");
}

// The curve of ITU-R BT.709 and BT.2020 from signal to light: the inverse of
// their camera curve V = alpha * L^0.45 - (alpha - 1) above beta, 4.5 * L
// below it. As Little CMS's parametric type 4: Y = (aX + b)^g for X >= d,
// Y = cX below.
cmsToneCurve* itu_curve(double alpha, double beta)
{
    const double parameters[5] = {1.0 / 0.45, 1.0 / alpha, (alpha - 1.0) / alpha, 1.0 / 4.5, 4.5 * beta};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

cmsHPROFILE make_bt709()
{
    const cmsCIExyYTRIPLE primaries = {{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}};
    return make_rgb_profile(primaries, itu_curve(1.099, 0.018), L"ITU-R BT.709");
}

// BT.2020's curve with the constants of its 12-bit form, exact to the
// precision the profile stores.
cmsHPROFILE make_bt2020()
{
    const cmsCIExyYTRIPLE primaries = {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
    return make_rgb_profile(primaries, itu_curve(1.09929682680944, 0.018053968510807), L"ITU-R BT.2020");
}

bool write_profile(cmsHPROFILE profile, const std::string& path)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size < 128)
        return false;
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return false;
    // Header bytes 24 to 35: creation date and time, six big-endian 16-bit
    // numbers. A fixed date keeps the build reproducible.
    const unsigned short date[6] = {2026, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
    {
        bytes[24 + 2 * i] = static_cast<unsigned char>(date[i] >> 8);
        bytes[25 + 2 * i] = static_cast<unsigned char>(date[i] & 0xFF);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_icc_profiles <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const struct
    {
        cmsHPROFILE (*make)();
        const char* name;
    } profiles[] = {
        {make_adobe_rgb, "AdobeRGB1998.icc"},
        {make_bt709, "ITU-R_BT709.icc"},
        {make_bt2020, "ITU-R_BT2020.icc"},
    };
    bool ok = true;
    for (const auto& entry : profiles)
    {
        cmsHPROFILE profile = entry.make();
        ok = ok && profile != nullptr && write_profile(profile, folder + "/" + entry.name);
        if (profile != nullptr)
            cmsCloseProfile(profile);
    }
    if (!ok)
    {
        std::fprintf(stderr, "make_icc_profiles: cannot write the profiles into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
