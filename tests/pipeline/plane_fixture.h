// Small mask planes for the pipeline tests: drawn from text, filled with
// random bytes, compared with a readable report; and guards that force the
// baseline build or a band count while they live.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/core/named_parameter.h"
#include "toolkit/image/image_unified.h"

namespace plane_test
{
using plane = zev::image_unified<zev::image_simple<1>>;

// One row per text; a character c stands for the byte key(c): '#' 255,
// '.' 0, '-' 127, a digit d for d x 28 (so '9' is 252), others 127.
plane from_text(const std::vector<std::string>& rows);
// The reverse, with '#' for 255, '.' for 0, '-' for 127 and '?' for others.
std::vector<std::string> to_text(const plane& image);

plane filled(int width, int height, unsigned char value);
// Bytes with many 0, 127 and 255 among random ones.
plane random_plane(int width, int height, unsigned seed);

unsigned char at(const plane& image, int x, int y);
void set(plane& image, int x, int y, unsigned char value);

inline zev::image_access_w8 access(const plane& image)
{
    return image.impl.to_image_access_w8();
}

// "" when equal, else the first differing pixel.
std::string difference(const plane& expected, const plane& actual);

struct force_baseline
{
    explicit force_baseline(bool on) { zev::named_parameter<bool>::set("simd_force_baseline", on); }
    ~force_baseline() { zev::named_parameter<bool>::erase("simd_force_baseline"); }
};

struct band_count
{
    explicit band_count(int count) { zev::named_parameter<int>::set("custom_core_count", count); }
    ~band_count() { zev::named_parameter<int>::erase("custom_core_count"); }
};
}  // namespace plane_test
