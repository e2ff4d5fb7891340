/*
 * Works out, without touching pixels, the rectangle an image update covers, the passes and radius
 * of the mask blur, and how far the transparent area grows. The functions share no state and do
 * not call one another. Both radii are held to zev::max_filter_radius.
 */
#include "src/pipeline/update_stages.h"

#include <algorithm>
#include <cmath>

#include "toolkit/filters/filter_radius.h"

namespace vel
{
namespace
{
// A negative value becomes 0, one of at least the upper bound the bound.
int clamp_coordinate(int value, int upper)
{
    if (value < 0)
        value = 0;
    return value >= upper ? upper : value;
}
}  // namespace

QRect normalized_update_region(QRect region, int width, int height)
{
    if (region.left() == 0 && region.top() == 0 && region.right() == -1 && region.bottom() == -1)
        return QRect(0, 0, width, height);

    const int left = std::max(region.left(), 0);
    const int top = std::max(region.top(), 0);
    // 64 bits: the right edge of a rectangle may lie near the int range's end.
    const long long span_x = static_cast<long long>(region.right()) - region.left() + 1;
    const long long span_y = static_cast<long long>(region.bottom()) - region.top() + 1;
    // The span comes from the unclamped edges, so a start below 0 moves the rectangle instead of
    // cutting it: left -10 and right 19 in a width of 100 give span 30 and columns 0 to 29.
    const long long right = left - 1 + std::min<long long>(width - left, span_x);
    const long long bottom = top - 1 + std::min<long long>(height - top, span_y);
    const auto fit = [](long long value) {
        return static_cast<int>(std::clamp<long long>(value, -1, 1LL << 30));
    };
    QRect result = QRect(QPoint(left, top), QPoint(fit(right), fit(bottom))).normalized();
    result = QRect(QPoint(clamp_coordinate(result.left(), width - 1), clamp_coordinate(result.top(), height - 1)),
                   QPoint(clamp_coordinate(result.right(), width - 1), clamp_coordinate(result.bottom(), height - 1)));
    return result.normalized();
}

mask_blur_plan plan_mask_blur(int blur, bool fast_mode)
{
    blur = std::min(blur, zev::max_filter_radius);
    if (blur <= 0)
        return {};
    if (blur <= 1 || fast_mode)
        return {1, blur};
    // The blur is at least 2 here, so the radius cannot round to 0: 2 gives 1, and 10 gives 4.
    return {3, static_cast<int>(std::round(0.4f * static_cast<float>(blur)))};
}

int mask_enlarge_radius(int enlarge, int blur, bool blur_inward)
{
    // Summed in 64 bits so that two large ints cannot overflow; enlarge -5 with an inward blur of
    // 8 gives 3.
    const long long radius = static_cast<long long>(enlarge) + (blur_inward ? blur : 0);
    return static_cast<int>(std::clamp<long long>(radius, 0, zev::max_filter_radius));
}
}  // namespace vel
