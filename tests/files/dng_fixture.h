// A small DNG written by the test itself: an uncompressed 16-bit Bayer image
// (red, green / green, blue) of a neutral scene that brightens from left to
// right, with the tags LibRaw needs to develop it. Its colour matrix is the
// one from XYZ to linear sRGB, so the camera's colours are sRGB's.
#pragma once

#include <cstdint>

#include <QByteArray>

namespace files_test
{
// With a JPEG, the file also holds it as its embedded preview.
QByteArray synthetic_dng(int width, int height, const QByteArray& jpeg_preview = {}, int preview_width = 0,
                         int preview_height = 0);
// The sensor value of pixel (x, y), y counted from the top.
uint16_t synthetic_dng_value(int x, int y, int width);
}  // namespace files_test
