// The offset rule of the edit planes (brush, stain, polygons): 127 leaves the
// working mask alone, any other value v moves it by 2v - 255, so 255 makes it
// opaque and 0 transparent whatever it was.
#pragma once

namespace vel
{
// Value of an offset plane that leaves the working mask as it is.
inline constexpr unsigned char plane_untouched = 127;

constexpr int mask_offset(unsigned char v)
{
    return v == plane_untouched ? 0 : 2 * int(v) - 255;
}

// m moved by the offset of v, clamped to 0..255.
constexpr unsigned char offset_merged(unsigned char m, unsigned char v)
{
    const int moved = int(m) + mask_offset(v);
    return static_cast<unsigned char>(moved < 0 ? 0 : moved > 255 ? 255 : moved);
}
}  // namespace vel
