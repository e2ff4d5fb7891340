/*
 * Turns a source mask plane into a target plane through a 256-entry table. ramp_values builds the
 * curve from the ramp points, and apply_ramp reverses its index, so dark source bytes give the
 * high values. Each target row is split into pixels outside the crop, which become 0, pixels in
 * the crop but off the source, which take the curve's value at 0, and the rest, which are looked
 * up.
 */
#include "src/pipeline/mask_ramp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/pipeline/mask_kernels.h"
#include "toolkit/image/image_threaded_process.h"

namespace vel
{
namespace
{
float unit_interval(float value)
{
    return value >= 0.0f ? std::min(value, 1.0f) : 0.0f;  // a NaN lands on 0
}

// Far beyond any plane, and far from overflowing when a shift is added.
constexpr double coordinate_limit = 1 << 30;

int64_t clamped_coordinate(double value)
{
    // Negated so that a NaN also takes the low limit; converting it to an integer would be
    // undefined.
    if (!(value >= -coordinate_limit))
        return static_cast<int64_t>(-coordinate_limit);
    return static_cast<int64_t>(std::min(value, coordinate_limit));
}

unsigned char to_byte(float value)
{
    const float rounded = std::nearbyint(value);
    return static_cast<unsigned char>(std::clamp(rounded, 0.0f, 255.0f));
}
}  // namespace

std::array<unsigned char, 256> ramp_values(const ramp_points& points)
{
    const int lo = static_cast<int>(unit_interval(points.black_point) * 255.0f);
    const int hi = static_cast<int>(unit_interval(points.white_point) * 255.0f);
    // With hi below lo the curve becomes a step at mid: lo 200, hi 100 and midrange 0.5 give mid
    // 150, with 0 below it and 255 from there on.
    const int mid = static_cast<int>(float(hi - lo) * unit_interval(points.midrange) + float(lo));
    // The equal cases avoid a division by zero. Black 0, midrange 0.5 and white 1 give lo 0, mid
    // 127, hi 255 and both slopes 1.
    const float k_lo = mid == lo ? 127.0f : 127.0f / float(mid - lo);
    const float k_hi = hi == mid ? 128.0f : 128.0f / float(hi - mid);
    std::array<unsigned char, 256> values{};
    for (int v = 0; v < 256; ++v)
    {
        // The upper half starts at 128, so with slope 1 and mid 127 the input 255 reaches 128 +
        // 128 and needs the limit to fit a byte.
        if (v < mid)
            values[v] = to_byte(float(std::max(v - lo, 0)) * k_lo);
        else if (v <= hi)
            values[v] = static_cast<unsigned char>(std::min(int(to_byte(float(v - mid) * k_hi)) + 128, 255));
        else
            values[v] = 255;
    }
    return values;
}

QRectF effective_crop(const QRectF& crop, QSize photo)
{
    if (crop.width() <= 0 || crop.height() <= 0)
        return QRectF(0, 0, photo.width(), photo.height());
    return crop;
}

void apply_ramp(zev::image_access_w8 source, zev::image_access_w8 target, const ramp_window& window,
                const ramp_points& points)
{
    if (target.data == nullptr || target.width <= 0 || target.height <= 0)
        return;
    // Indexed by the source byte: the ramp of v = 255 - byte.
    const std::array<unsigned char, 256> values = ramp_values(points);
    std::array<unsigned char, 256> by_byte;
    for (int b = 0; b < 256; ++b)
        by_byte[b] = values[255 - b];
    const mask_kernels::byte_table table = mask_kernels::with_flat_ends(by_byte);
    const unsigned char outside_source = values[0];

    const QRectF& crop = window.crop;
    // Both ends are included, but columns are truncated and rows rounded inwards: a crop from 10.6
    // to 30.6 takes columns 10 to 30 and rows 11 to 30.
    const int64_t first_column = clamped_coordinate(std::trunc(crop.x())) - window.shift_x;
    const int64_t last_column = clamped_coordinate(std::trunc(crop.x() + crop.width())) - window.shift_x;
    const double first_row = std::ceil(crop.y());
    const double last_row = std::floor(crop.y() + crop.height());
    // The target columns inside the crop, and those of them inside the source.
    const int64_t left = std::max<int64_t>(first_column, 0);
    const int64_t right = std::min<int64_t>(last_column, int64_t(target.width) - 1);
    // A shift of 100, crop columns 150 to 400, a source 250 wide and a target 200 wide give target
    // columns 50 to 199 in the crop, of which 50 to 149 have a source.
    const int64_t source_left = std::max<int64_t>(left, -int64_t(window.shift_x));
    const int64_t source_right = std::min<int64_t>(right, int64_t(source.width) - 1 - window.shift_x);

    zev::image_threaded_process<zev::image_simple<1>>(
        QRect(0, 0, target.width, target.height), [&](QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y)
            {
                unsigned char* out = &target.row(y)[0][0];
                const int64_t sy = int64_t(y) + window.shift_y;
                const bool row_in_crop = double(sy) >= first_row && double(sy) <= last_row;
                if (!row_in_crop || left > right)
                {
                    std::memset(out, 0, std::size_t(target.width));
                    continue;
                }
                // Here 0 <= left <= right < width, so no length below goes negative and wraps to a
                // huge size.
                std::memset(out, 0, std::size_t(left));
                std::memset(out + right + 1, 0, std::size_t(target.width - 1 - right));
                const bool row_in_source = source.data != nullptr && sy >= 0 && sy < source.height;
                if (!row_in_source || source_left > source_right)
                {
                    std::memset(out + left, outside_source, std::size_t(right - left + 1));
                    continue;
                }
                std::memset(out + left, outside_source, std::size_t(source_left - left));
                std::memset(out + source_right + 1, outside_source, std::size_t(right - source_right));
                const unsigned char* in = &source.row(int(sy))[0][0] + (source_left + window.shift_x);
                mask_kernels::lookup_row(out + source_left, in, source_right - source_left + 1, table);
            }
        });
}
}  // namespace vel
