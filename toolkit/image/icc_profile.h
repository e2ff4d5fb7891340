// ICC helpers: the header's fixed-point numbers and a profile's information
// texts. The profile and transforms an image carries are members of
// zev::image_freeimage; the values' apply_icc_profile is in image_unified.h.
#pragma once

#include <cstdint>

#include <QString>

#include <lcms2.h>

namespace zev
{
// The four bytes in reverse order (big-endian ICC fields to host order and back).
uint32_t byte_swap_32(uint32_t value);

// ICC s15Fixed16Number: signed, 16 fraction bits.
double s15fixed16_to_double(int32_t value);
// floor(value x 65536 + 0.5).
int32_t double_to_s15fixed16(double value);

// The profile's text of the given kind (cmsInfoDescription, cmsInfoManufacturer,
// cmsInfoModel) for English (US), up to its first NUL; empty for a null
// profile or a missing text.
QString icc_profile_info(cmsHPROFILE profile, cmsInfoType info);
QString icc_profile_description(cmsHPROFILE profile);
}  // namespace zev
