// The byte order every kind relies on, checked against the libraries that
// define it: Qt's ARGB32 and FreeImage's 32-bit bitmaps hold blue, green, red,
// alpha; FreeImage's RGBA16 holds red, green, blue, alpha.
#include <cstdint>
#include <cstring>

#include <QImage>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/pixel.h"

TEST(PixelLayout, EachKindsByteOrderIsWhatItsLibraryWrites)
{
    const uint8_t red = 0x10, green = 0x20, blue = 0x30, alpha = 0x40;
    const zev::pixel_argb pixel = zev::pixel_argb::from_rgba(red, green, blue, alpha);
    const unsigned char blue_first[4] = {blue, green, red, alpha};
    EXPECT_EQ(std::memcmp(&pixel, blue_first, 4), 0);
    EXPECT_EQ(pixel.argb(), 0x40102030u);

    QImage qt(1, 1, QImage::Format_ARGB32);
    qt.setPixel(0, 0, qRgba(red, green, blue, alpha));
    EXPECT_EQ(std::memcmp(qt.constBits(), blue_first, 4), 0);

    zev::image_freeimage::initialise_libraries();
    FIBITMAP* bitmap = FreeImage_Allocate(1, 1, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    RGBQUAD colour{};
    colour.rgbRed = red;
    colour.rgbGreen = green;
    colour.rgbBlue = blue;
    colour.rgbReserved = alpha;
    FreeImage_SetPixelColor(bitmap, 0, 0, &colour);
    EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(bitmap, 0), blue_first, 4), 0);

    FIBITMAP* deep = FreeImage_ConvertToRGBA16(bitmap);
    ASSERT_NE(deep, nullptr);
    uint16_t samples[4];
    std::memcpy(samples, FreeImage_GetScanLine(deep, 0), sizeof samples);
    EXPECT_EQ(samples[0], red << 8);  // FreeImage widens by shifting
    EXPECT_EQ(samples[1], green << 8);  // FreeImage widens by shifting
    EXPECT_EQ(samples[2], blue << 8);  // FreeImage widens by shifting
    EXPECT_EQ(samples[3], alpha << 8);  // FreeImage widens by shifting
    FreeImage_Unload(deep);
    FreeImage_Unload(bitmap);
}
