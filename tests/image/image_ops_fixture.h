// Helpers shared by the tests of the image operations: random images of every
// kind, the band count for one test, and byte-wise comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/core/named_parameter.h"
#include "toolkit/image/image_unified.h"

namespace image_ops_test
{
using simple1 = zev::image_unified<zev::image_simple<1>>;
using simple3 = zev::image_unified<zev::image_simple<3>>;
using simple4 = zev::image_unified<zev::image_simple<4>>;
using freeimage = zev::image_unified<zev::image_freeimage>;
using crossbreed = zev::image_unified<zev::image_crossbreed>;

// Sets "custom_core_count" (the band count) while it lives.
class band_count
{
public:
    explicit band_count(int count) { zev::named_parameter<int>::set("custom_core_count", count); }
    // Erases the name and does not put back an earlier value, so these guards do not nest: when an
    // inner one ends, the outer one's count is gone too.
    ~band_count() { zev::named_parameter<int>::erase("custom_core_count"); }
};

// Sets "simd_force_baseline" while it lives.
class force_baseline
{
public:
    explicit force_baseline(bool on) { zev::named_parameter<bool>::set("simd_force_baseline", on); }
    // Erases the setting in the same way as band_count, so an outer guard's value does not come
    // back.
    ~force_baseline() { zev::named_parameter<bool>::erase("simd_force_baseline"); }
};

// The choice has to be made with if constexpr: the discarded return is not instantiated, so an
// image type needs only the constructor used in its own branch.
template <typename Image>
Image make_image(int width, int height)
{
    if constexpr (std::is_same_v<Image, freeimage>)
        return Image(width, height, 4);
    else
        return Image(width, height);
}

// Every byte of every row random (row padding untouched).
template <typename Image>
void fill_random(Image& image, uint32_t seed)
{
    // The standard fixes the sequence of mt19937 for a given seed, so a failing case can be
    // repeated with the same bytes.
    std::mt19937 random(seed);
    // Widened before the multiplication, so that the product is not computed in int.
    const std::size_t row_bytes = std::size_t(image.width()) * image.bytes_per_pixel();
    for (int y = 0; y < image.height(); ++y)
    {
        unsigned char* row = image.scan_line(y);
        // One number is drawn per pixel byte and its low 8 bits are kept. Padding draws none, so
        // two kinds of image with the same size, pixel size and seed get the same pixels even when
        // their pitches differ.
        for (std::size_t i = 0; i < row_bytes; ++i)
            row[i] = static_cast<unsigned char>(random());
    }
}

template <typename Image>
Image random_image(int width, int height, uint32_t seed)
{
    Image image = make_image<Image>(width, height);
    fill_random(image, seed);
    return image;
}

// The rows' bytes, padding left out.
template <typename Image>
std::vector<unsigned char> pixel_bytes(const Image& image)
{
    std::vector<unsigned char> bytes;
    const std::size_t row_bytes = std::size_t(image.width()) * image.bytes_per_pixel();
    for (int y = 0; y < image.height(); ++y)
    {
        const unsigned char* row = image.scan_line(y);
        // Rows are joined without gaps, so images with different pitches can be compared directly.
        // Byte c of pixel (x, y) lands at y * row_bytes + x * bytes_per_pixel + c.
        bytes.insert(bytes.end(), row, row + row_bytes);
    }
    return bytes;
}

// The toolkit's assertion throws its text: expression and function named.
#define EXPECT_THAT_ASSERTION(statement, expression, function)                                        \
    try                                                                                              \
    {                                                                                                \
        statement;                                                                                   \
        ADD_FAILURE() << "no assertion from " #statement;                                            \
    }                                                                                                \
    catch (const std::string& text)                                                                  \
    {                                                                                                \
        EXPECT_NE(text.find(std::string("assert \"") + (expression) + "\" failed at "), std::string::npos) \
            << text;                                                                                 \
        EXPECT_NE(text.find(std::string(" in ") + (function) + "\n"), std::string::npos) << text;   \
    }

// Pixel (x, y) channel c.
template <typename Image>
int at(const Image& image, int x, int y, int c = 0)
{
    // The byte is returned as int, so that a failed comparison prints a number and not a
    // character. Coordinates are not checked; with 4-byte pixels, x = 2 and c = 1 read byte 9 of
    // the row.
    return image.scan_line(y)[std::size_t(x) * image.bytes_per_pixel() + c];
}

// A one-channel image from rows of values.
inline simple1 grey(const std::vector<std::vector<int>>& rows)
{
    // The first row sets the width, so there must be at least one row and none may be shorter than
    // the first. Values are cut to 8 bits, so 256 would be stored as 0.
    simple1 image(int(rows.front().size()), int(rows.size()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.row(y)[x][0] = static_cast<unsigned char>(rows[y][x]);
    return image;
}

// Gives the row back as ints, the form grey() takes, so that results can be compared with plain
// lists of numbers.
inline std::vector<int> row_values(const simple1& image, int y)
{
    std::vector<int> values;
    for (int x = 0; x < image.width(); ++x)
        values.push_back(image.row(y)[x][0]);
    return values;
}
}  // namespace image_ops_test
