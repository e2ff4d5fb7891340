// Builds the ICC profiles the program embeds, with Little CMS, from the
// published definitions of their colour spaces (no vendor file is copied).
//   make_icc_profiles <output folder>
// writes AdobeRGB1998.icc there. The bytes depend only on this source and the
// Little CMS version: the creation date is fixed.
#include <cstdio>
#include <string>
#include <vector>

#include <lcms2.h>

namespace
{
// Adobe RGB (1998): D65 white, its published primaries, and a pure
// power curve of 563/256 (2.19921875) on every channel.
cmsHPROFILE make_adobe_rgb()
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (profile == nullptr)
        return nullptr;
    // Version 2 profiles are read by every application that reads profiles.
    cmsSetProfileVersion(profile, 2.1);
    const auto set_text = [profile](cmsTagSignature tag, const wchar_t* text) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetWide(mlu, "en", "US", text);
        cmsWriteTag(profile, tag, mlu);
        cmsMLUfree(mlu);
    };
    set_text(cmsSigProfileDescriptionTag, L"Adobe RGB (1998) compatible");
    set_text(cmsSigCopyrightTag, L"No copyright, use freely");
    return profile;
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
    cmsHPROFILE adobe = make_adobe_rgb();
    const bool ok = adobe != nullptr && write_profile(adobe, folder + "/AdobeRGB1998.icc");
    if (adobe != nullptr)
        cmsCloseProfile(adobe);
    if (!ok)
    {
        std::fprintf(stderr, "make_icc_profiles: cannot write the profiles into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
