// Helpers shared by the image tests: a recorder that answers the
// out-of-memory report instead of a modal box, and small ICC profiles made
// with Little CMS.
#pragma once

#include <vector>

#include <QSize>
#include <QString>
#include <QStringList>

#include <lcms2.h>

#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/out_of_memory.h"

#include "tests/support/wide_gamut_profile.h"

namespace image_test
{
// While it lives, every out-of-memory box is recorded here instead of shown.
class out_of_memory_recorder
{
public:
    out_of_memory_recorder();
    ~out_of_memory_recorder();
    QStringList titles;
    QStringList texts;

private:
    zev::out_of_memory_box previous;
};

// The bytes of an sRGB profile from Little CMS.
std::vector<unsigned char> srgb_profile_bytes();
using test_support::open_wide_gamut_profile;
std::vector<unsigned char> profile_bytes(cmsHPROFILE profile);
// Gives the image these bytes as its embedded profile.
void embed_profile(zev::image_freeimage& image, std::vector<unsigned char> bytes);
}  // namespace image_test
