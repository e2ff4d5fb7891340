// Writers and readers of image files for the loading and saving tests, built
// on the format libraries themselves (libpng, libtiff, libjpeg) and on the
// exiftool program, so that what the program writes is checked by readers
// other than its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace image_test
{
struct decoded_file
{
    int width = 0;
    int height = 0;
    int channels = 0;        // samples per pixel
    int bits_per_sample = 0;
    std::vector<uint8_t> pixels;  // rows top first, without gaps; 16-bit samples big-endian as in PNG
    std::vector<uint8_t> icc_profile;
    int tiff_compression = 0;  // TIFF only
};

// PNG of channels (1 grey, 3 RGB, 4 RGBA) samples of bits bits (1, 8 or 16;
// 16-bit samples given big-endian), rows top first; iCCP when icc is not empty.
void write_png(const QString& path, int width, int height, int channels, int bits, const std::vector<uint8_t>& pixels,
               const std::vector<uint8_t>& icc = {});
decoded_file read_png(const QString& path);

// PNG of any colour type (PNG_COLOR_TYPE_...) and bit depth the format
// allows, rows packed as PNG stores them; palette entries red, green, blue,
// and the tRNS chunk when alphas is not empty (one alpha per palette entry,
// or for grey and RGB the one sample value, big-endian words, taken as
// transparent); Adam7-interlaced when interlaced is set.
void write_png_typed(const QString& path, int width, int height, int colour_type, int bits,
                     const std::vector<uint8_t>& packed_rows, const std::vector<uint8_t>& palette = {},
                     const std::vector<uint16_t>& alphas = {}, bool interlaced = false);

// TIFF of RGB or RGBA samples: 16-bit unsigned or 32-bit float, host order,
// with an orientation tag when orientation is not 0.
void write_tiff_8(const QString& path, int width, int height, const std::vector<uint8_t>& rgb,
                  const std::vector<uint8_t>& icc = {}, int orientation = 0);
void write_tiff_16(const QString& path, int width, int height, const std::vector<uint16_t>& rgb, int orientation = 0,
                   const std::vector<uint8_t>& icc = {});
// One-sample TIFF (grey, black is zero, or palette with 16-bit colour map
// entries red, then green, then blue) of 1 to 8 bits, rows packed.
void write_tiff_one_sample(const QString& path, int width, int height, int bits, bool palette,
                           const std::vector<uint8_t>& packed_rows, const std::vector<uint16_t>& colour_map = {});
void write_tiff_float(const QString& path, int width, int height, const std::vector<float>& rgba);
// 8-bit RGBA of any TIFF, top row first, through libtiff's RGBA reader.
decoded_file read_tiff(const QString& path);

decoded_file read_jpeg(const QString& path);

// Runs exiftool with the arguments; its standard output. Binary output (-b)
// comes back as it is.
QByteArray run_exiftool(const QStringList& arguments);

std::vector<uint8_t> read_file(const QString& path);
}  // namespace image_test
