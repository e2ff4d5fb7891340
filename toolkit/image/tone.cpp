// gamma and adjust_black_white: per-channel tone curves of the colour values
// of 1-, 4- and 8-byte pixels (8 bytes: 16-bit red, green, blue, alpha words).
// Alpha is never touched.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <vector>

#include <QRect>

#include "toolkit/core/timer.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_rows.h"

namespace zev
{
namespace
{
// Tells the user on standard output that a pixel depth is refused. It neither throws nor returns a
// status, so the caller has to leave by itself afterwards, as gamma and adjust_black_white do.
void print_refusal(const char* operation, int bytes_per_pixel, const char* supported)
{
    std::cout << operation << " does not support images with " << bytes_per_pixel << " bytes per pixel. Only "
              << supported << " bytes per pixel are supported." << std::endl;
}

// ---- gamma ----

std::vector<uint8_t> gamma_table_8(float exponent)
{
    // One entry for each possible byte: the value is scaled to 0..1, raised to the exponent and
    // scaled back, rounded to nearest. With exponent 2, entry 128 is (128 / 255)^2 * 255 = 64.25,
    // stored as 64. Exponent 1 gives back every value as it was.
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i)
    {
        const float power = std::pow(static_cast<float>(i) / 255.0f, exponent);
        table[i] = static_cast<uint8_t>(std::clamp(std::lround(power * 255.0f), 0L, 255L));
    }
    return table;
}

// The same curve for 16-bit words, worked out in double because neighbouring entries differ by as
// little as 1 / 65535. With exponent 2, entry 32768 becomes 16384.
std::vector<uint16_t> gamma_table_16(float exponent)
{
    std::vector<uint16_t> table(65536);
    for (int i = 0; i < 65536; ++i)
    {
        const double power = std::pow(static_cast<double>(i) / 65535.0, static_cast<double>(exponent));
        table[i] = static_cast<uint16_t>(std::clamp(std::lround(power * 65535.0), 0L, 65535L));
    }
    return table;
}

// Maps the rows of band through the table for their depth. The caller fills just one table:
// table16 for 8-byte pixels, table8 for the others. The other pointer must not be read. A depth
// other than 1 or 4 is taken as four 16-bit words, so gamma checks the depth first.
void gamma_rows(const pixel_rows& image, int bytes_per_pixel, const uint8_t* table8, const uint16_t* table16,
                QRect band)
{
    // The left and right edges of band are ignored and whole rows are changed. Bands that shared a
    // row would put its pixels through the curve twice.
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        unsigned char* row = image.row(y);
        if (bytes_per_pixel == 1)
        {
            for (int x = 0; x < image.width; ++x)
                row[x] = table8[row[x]];
        }
        else if (bytes_per_pixel == 4)
        {
            for (unsigned char* pixel = row; pixel < row + image.width * 4; pixel += 4)
            {
                pixel[0] = table8[pixel[0]];
                pixel[1] = table8[pixel[1]];
                pixel[2] = table8[pixel[2]];
            }
        }
        else
        {
            uint16_t* words = reinterpret_cast<uint16_t*>(row);
            for (uint16_t* pixel = words; pixel < words + image.width * 4; pixel += 4)
            {
                pixel[0] = table16[pixel[0]];
                pixel[1] = table16[pixel[1]];
                pixel[2] = table16[pixel[2]];
            }
        }
    }
}

// ---- black and white point ----

// Brightness is the sum of the three colour channels; the top counter also
// takes the sums above it (765 at 8 bits).
constexpr int histogram_size_8 = 765;
// Three times 65535. The counters run from 0 to 196604, so pure white (sum 196605) shares the top
// counter with the sum just below it.
constexpr int histogram_size_16 = 196605;

// Counts the rows of band into histogram; sums past its end go to the top
// counter.
template <typename Sample>
void count_brightness(const pixel_rows& image, const QRect& band, std::vector<int32_t>& histogram)
{
    // The last counter comes from the vector's size, so the histogram must match Sample:
    // histogram_size_8 for bytes, histogram_size_16 for words. It must not be empty, or top would
    // be -1.
    const int top = static_cast<int>(histogram.size()) - 1;
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        const Sample* pixel = reinterpret_cast<const Sample*>(image.row(y));
        for (int x = 0; x < image.width; ++x, pixel += 4)
            ++histogram[std::min(int(pixel[0]) + pixel[1] + pixel[2], top)];
    }
}

// The share as a whole number of pixels, truncated; a share that is not a
// number counts as none.
int clipped_count(float share)
{
    if (std::isnan(share))
        return 0;
    // 2147483520 is the largest float below 2^31. The largest int itself would round up to 2^31 as
    // a float, and converting that to int would be undefined. A share of 1.5 pixels gives 1.
    return static_cast<int>(std::clamp(share, -2147483648.0f, 2147483520.0f));
}

// Both values are on the scale of one channel and may be fractions, since they are sums divided by
// 3.
struct tone_points
{
    float black;
    float white;
};

// The black point lies one counter below the one where more than count
// pixels are darker, the white point one counter above its mirror image;
// both on the scale of one channel (a sum / 3).
tone_points find_points(const std::vector<int32_t>& histogram, int count)
{
    const int last = static_cast<int>(histogram.size()) - 1;
    // The starting values are deliberately crossed, black high and white low. If count is at least
    // the number of pixels, neither loop finds its point, and the caller sees a white point that
    // is not above the black one.
    tone_points points{static_cast<float>(last) / 3.0f, 0.0f};
    int64_t sum = 0;
    for (int i = 0; i <= last; ++i)
    {
        sum += histogram[i];
        if (sum > count)
        {
            // With count 0 and a darkest sum of 30, the black point is 29 / 3 = 9.67. Counter 0
            // has none below it, so the point stays at 0 there.
            points.black = i == 0 ? 0.0f : static_cast<float>(i - 1) / 3.0f;
            break;
        }
    }
    sum = 0;
    for (int i = last; i >= 0; --i)
    {
        sum += histogram[i];
        if (sum > count)
        {
            // The mirror case: with count 0 and a brightest sum of 690, the white point is 691 / 3
            // = 230.33. At the top counter it stays at 764 / 3 = 254.67 for 8-bit samples.
            points.white = static_cast<float>(i == last ? last : i + 1) / 3.0f;
            break;
        }
    }
    return points;
}

// Maps black to 0 and the white point to top, in a straight line and with the same factor for all
// three colours. Like gamma_rows it works on whole rows, so a row must belong to one band.
template <typename Sample>
void stretch_rows(const pixel_rows& image, float black, float scale, float top, QRect band)
{
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        Sample* pixel = reinterpret_cast<Sample*>(image.row(y));
        for (int x = 0; x < image.width; ++x, pixel += 4)
            for (int c = 0; c < 3; ++c)
            {
                // Clamped before the conversion: the product can exceed any
                // integer when the points lie close together.
                const float value = (static_cast<float>(pixel[c]) - black) * scale;
                // The fraction is cut off, not rounded. With black 10 and scale 1.5, sample 100
                // becomes 135, while sample 5 gives -7.5 and is clamped to 0.
                pixel[c] = static_cast<Sample>(std::clamp(value, 0.0f, top));
            }
    }
}
}  // namespace

template <typename Impl>
void image_unified<Impl>::gamma(float exponent)
{
    timer clock("gamma", true);
    const int depth = bytes_per_pixel();
    if (depth != 1 && depth != 4 && depth != 8)
    {
        print_refusal("gamma", depth, "1, 4 or 8");
        return;
    }
    std::vector<uint8_t> table8;
    std::vector<uint16_t> table16;
    if (depth == 8)
    {
        table16 = gamma_table_16(exponent);
        clock.checkpoint("calc gamma lut 16bit");
    }
    else
    {
        table8 = gamma_table_8(exponent);
        clock.checkpoint("calc gamma lut 8bit");
    }
    if (empty())
        return;
    const pixel_rows rows = writable_rows(*this);
    // Plain pointers into the local tables, one of them to an empty vector. The tables have to
    // stay alive and unchanged until the last band is done.
    const uint8_t* lut8 = table8.data();
    const uint16_t* lut16 = table16.data();
    image_threaded_process(*this, rect(), [rows, depth, lut8, lut16](image_unified&, QRect band) {
        gamma_rows(rows, depth, lut8, lut16, band);
    });
    clock.checkpoint("apply lut");
}

template <typename Impl>
void image_unified<Impl>::adjust_black_white(float percent)
{
    timer clock("adjust_black_white", true);
    const int depth = bytes_per_pixel();
    if (depth != 4 && depth != 8)
    {
        print_refusal("adjust_black_white", depth, "4 or 8");
        return;
    }
    if (empty())
        return;
    const pixel_rows rows = writable_rows(*this);
    std::vector<int32_t> histogram(depth == 4 ? histogram_size_8 : histogram_size_16, 0);
    if (depth == 4)
    {
        count_brightness<uint8_t>(rows, rect(), histogram);
    }
    else
    {
        std::mutex merge;
        std::vector<int32_t>* shared = &histogram;
        image_threaded_process(*this, rect(), [rows, &merge, shared](image_unified&, QRect band) {
            // Each band counts into a histogram of its own, because increments of shared counters
            // from several threads would lose counts. The lock is taken for the adding up alone,
            // so the counting itself runs side by side.
            std::vector<int32_t> own(histogram_size_16, 0);
            count_brightness<uint16_t>(rows, band, own);
            std::lock_guard<std::mutex> lock(merge);
            for (int i = 0; i < histogram_size_16; ++i)
                (*shared)[i] += own[i];
        });
    }
    const float pixels = static_cast<float>(static_cast<int64_t>(width()) * height());
    // The share applies to each end separately: 25 percent of 200 x 100 pixels lets 5000 dark and
    // 5000 bright pixels fall outside the points. A negative share gives a negative count, which
    // the first counter already exceeds, so the points land at the ends of the scale.
    const int count = clipped_count(pixels * (percent / 100.0f));
    clock.checkpoint("count pixel brightness");

    const tone_points points = find_points(histogram, count);
    clock.checkpoint("calculate black and white point");
    // Too large a share leaves no room between the points: nothing sensible
    // to stretch to.
    if (!(points.white > points.black))
    {
        std::cout << "adjust_black_white: the white point " << points.white << " is not above the black point "
                  << points.black << ". The image is left unchanged." << std::endl;
        return;
    }
    const float top = depth == 4 ? 255.0f : 65535.0f;
    // The check above guarantees a divisor above zero. It can still be small: an 8-bit picture of
    // plain grey 100 with count 0 has points 99.67 and 100.33, a scale of about 382, and comes out
    // at about 127.
    const float scale = top / (points.white - points.black);
    const float black = points.black;
    image_threaded_process(*this, rect(), [rows, depth, black, scale, top](image_unified&, QRect band) {
        if (depth == 4)
            stretch_rows<uint8_t>(rows, black, scale, top, band);
        else
            stretch_rows<uint16_t>(rows, black, scale, top, band);
    });
    clock.checkpoint("adjust image");
}

// The two methods are defined in this source file, so each image type they are called on needs its
// line here, or the program does not link.
template void image_unified<image_simple<1>>::gamma(float);
template void image_unified<image_simple<3>>::gamma(float);
template void image_unified<image_simple<4>>::gamma(float);
template void image_unified<image_freeimage>::gamma(float);
template void image_unified<image_crossbreed>::gamma(float);
template void image_unified<image_simple<1>>::adjust_black_white(float);
template void image_unified<image_simple<3>>::adjust_black_white(float);
template void image_unified<image_simple<4>>::adjust_black_white(float);
template void image_unified<image_freeimage>::adjust_black_white(float);
template void image_unified<image_crossbreed>::adjust_black_white(float);
}  // namespace zev
