// Row-scan analysis of masks: how far the set region leans from the vertical.
#include "toolkit/image/row_scan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "toolkit/image/image_unified.h"
#include "toolkit/image/pixel_depth.h"
#include "toolkit/image/pixel_rows.h"

namespace zev
{
float interquartile_mean(std::vector<float>& values)
{
    // Sorting puts outliers at both ends, where the quarters left out hold them: eight values give
    // q = 2 and average sorted elements 2 to 5.
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0)
        return 0.0f;
    // The middle half is empty below four values: take them all.
    const std::size_t q = n / 4;
    const std::size_t first = n < 4 ? 0 : q;
    const std::size_t end = n < 4 ? n : 3 * q;
    float sum = 0.0f;
    for (std::size_t i = first; i < end; ++i)
        sum += values[i];
    // The divisor is at least 1: n below four leaves n itself, larger n leaves 2q, which is 2 or
    // more.
    return sum / float(end - first);
}

namespace detail
{
namespace
{
// Whether a pixel counts as set, by kind and depth.
template <typename Impl, int Bytes>
bool is_set(const unsigned char* p)
{
    // The two colour rules part at a channel sum of 386: 386 / 3 rounds to 129, so image_simple<4>
    // counts it as set, while the last branch needs 387. A fourth byte has no say.
    if constexpr (Bytes == 1)
        return p[0] > 128;
    else if constexpr (std::is_same_v<Impl, image_simple<4>>)
        return std::lround(float(p[0] + p[1] + p[2]) / 3.0f) > 128;
    else
        return p[0] + p[1] + p[2] > 386;
}

// Takes the midpoint between the outermost set pixels of every 15th row, then turns the typical
// sideways step per row into degrees. The result is positive where midpoints move to larger x as y
// grows.
template <typename Impl, int Bytes>
float scan(const pixel_rows& rows, QRect rect)
{
    const int last_x = rows.width - 1;
    const int last_y = rows.height - 1;
    // std::clamp needs last_x and last_y to be at least 0, so the caller turns empty rows away
    // first. A rect wholly outside collapses onto an edge and gives 0.
    const int left = std::clamp(rect.left(), 0, last_x);
    const int right = std::clamp(rect.right(), 0, last_x);
    const int top = std::clamp(rect.top(), 0, last_y);
    const int bottom = std::clamp(rect.bottom(), 0, last_y);
    std::vector<int> middles;
    std::vector<int> sampled;
    // With top 0 and bottom 99 this reads rows 1, 16 and so on to 91.
    for (int y = top + 1; y < bottom - 1; y += 15)
    {
        const unsigned char* row = rows.row(y);
        int first = left;
        while (first < right && !is_set<Impl, Bytes>(row + int64_t(first) * Bytes))
            ++first;
        if (first >= right)
            continue;
        // Ends at first at the latest, as that pixel is set; gaps between the two don't matter.
        int last = right - 1;
        while (last > first && !is_set<Impl, Bytes>(row + int64_t(last) * Bytes))
            --last;
        middles.push_back((first + last) / 2);
        // Rows without a set pixel are skipped, so neighbouring entries can lie 30 or more rows
        // apart; the slope divides by the real distance.
        sampled.push_back(y);
    }
    if (middles.empty())
        return 0.0f;
    std::vector<float> slopes;
    // One midpoint gives no slope, hence angle 0. Midpoints 100 and 115 on rows 1 and 16 give
    // slope 1, or 45 degrees.
    for (std::size_t i = 0; i + 1 < middles.size(); ++i)
        slopes.push_back(float(middles[i + 1] - middles[i]) / float(sampled[i + 1] - sampled[i]));
    const float mean = interquartile_mean(slopes);
    return static_cast<float>(double(std::atan(mean)) / 3.141592653589793 * 180.0);
}
}  // namespace

template <typename Impl>
float centre_line_angle(const image_unified<Impl>& image, QRect rect)
{
    const pixel_rows rows = readable_rows(image);
    if (rows.empty())
        return 0.0f;
    // A null rect stands for the whole image.
    if (rect.isNull())
        rect = QRect(0, 0, rows.width, rows.height);
    float angle = 0.0f;
    // These two kinds may hold one byte per pixel (grey) as well.
    if constexpr (std::is_same_v<Impl, image_freeimage> || std::is_same_v<Impl, image_crossbreed>)
    {
        with_pixel_depth<1, 4>("centre_line_angle", rows.bytes_per_pixel, [&](auto depth) {
            angle = scan<Impl, decltype(depth)::value>(rows, rect);
        });
    }
    else
    {
        angle = scan<Impl, sizeof(typename image_unified<Impl>::pixel_type)>(rows, rect);
    }
    return angle;
}

// The template's body is visible only here, so a further image kind needs its own line to link.
template float centre_line_angle(const image_unified<image_simple<1>>&, QRect);
template float centre_line_angle(const image_unified<image_simple<3>>&, QRect);
template float centre_line_angle(const image_unified<image_simple<4>>&, QRect);
template float centre_line_angle(const image_unified<image_freeimage>&, QRect);
template float centre_line_angle(const image_unified<image_crossbreed>&, QRect);
}  // namespace detail
}  // namespace zev
