/*
 * Swaps the program's out-of-memory handler for a recording one during a scope, and turns Little
 * CMS profiles into bytes that images can carry.
 */
#include "image_fixture.h"

#include <FreeImage.h>

namespace image_test
{
out_of_memory_recorder::out_of_memory_recorder()
{
    // The handler captures this, so it must be replaced before the recorder dies, as the
    // destructor does.
    previous = zev::set_out_of_memory_box([this](const QString& title, const QString& text) {
        titles << title;
        texts << text;
    });
}

out_of_memory_recorder::~out_of_memory_recorder()
{
    zev::set_out_of_memory_box(previous);
}

std::vector<unsigned char> profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // With a null buffer this call only reports the size needed.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

std::vector<unsigned char> srgb_profile_bytes()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    std::vector<unsigned char> bytes = profile_bytes(srgb);
    cmsCloseProfile(srgb);
    return bytes;
}

void embed_profile(zev::image_freeimage& image, std::vector<unsigned char> bytes)
{
    FIICCPROFILE record{};
    record.size = static_cast<DWORD>(bytes.size());
    record.data = bytes.data();
    image.set_icc_profile(&record);
}
}  // namespace image_test
