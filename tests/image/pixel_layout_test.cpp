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

// Every view, whatever pixel type it reads, finds row y y x pitch bytes after
// row 0 and pixel x x bytes_per_pixel bytes into its row; a negative pitch
// walks a bottom-up buffer from its top row.
TEST(ImageAccess, RowsLieThePitchApartInBytes)
{
    struct row
    {
        const char* name;
        int bytes_per_pixel;
        int width;
        int64_t pitch;
        bool contiguous;
    };
    const row rows[] = {
        {"gapless 32-bit", 4, 5, 20, true},  {"padded 32-bit", 4, 5, 28, false},
        {"gapless 24-bit", 3, 5, 15, true},  {"padded 8-bit", 1, 5, 8, false},
        {"bottom-up 8-bit", 1, 5, -8, false}, {"bottom-up 32-bit", 4, 3, -12, false},
    };
    const int height = 4;
    alignas(8) unsigned char buffer[4 * 32] = {};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        unsigned char* top = r.pitch > 0 ? buffer : buffer + (height - 1) * -r.pitch;
        const zev::pixel_rows bytes{top, r.width, height, r.pitch, r.bytes_per_pixel};
        const zev::image_access_argb32 argb{reinterpret_cast<zev::pixel_argb*>(top), r.width, height, r.pitch};
        const zev::image_access_w8 plane{reinterpret_cast<zev::pixel_w*>(top), r.width, height, r.pitch};
        EXPECT_EQ(bytes.contiguous(), r.contiguous);
        const int last = r.width - 1;
        for (int y = 0; y < height; ++y)
        {
            const unsigned char* row_start = top + y * r.pitch;
            EXPECT_EQ(bytes.row(y), row_start) << "row " << y;
            EXPECT_EQ(bytes.at(last, y), row_start + last * r.bytes_per_pixel) << "row " << y;
            // A view of the pixel type finds the same pixels.
            if (r.bytes_per_pixel == 4)
            {
                EXPECT_EQ(static_cast<void*>(&argb.row(y)[last]), bytes.at(last, y)) << "row " << y;
            }
            if (r.bytes_per_pixel == 1)
            {
                EXPECT_EQ(static_cast<void*>(&plane.row(y)[last]), bytes.at(last, y)) << "row " << y;
            }
        }
        if (r.bytes_per_pixel == 4)
        {
            EXPECT_EQ(argb.contiguous(), r.contiguous);
        }
        if (r.bytes_per_pixel == 1)
        {
            EXPECT_EQ(plane.contiguous(), r.contiguous);
        }
    }
}
