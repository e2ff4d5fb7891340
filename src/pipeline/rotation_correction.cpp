#include "src/pipeline/rotation_correction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/image/row_scan.h"

namespace vel
{
namespace
{
constexpr int row_step = 100;
}

std::optional<float> subject_lean(zev::image_access_w8 mask, QRect border)
{
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return std::nullopt;
    const int left = std::max(border.left(), 0);
    const int right = std::min(border.right(), mask.width - 1);  // excluded
    const int bottom = std::min(border.bottom(), mask.height);
    std::vector<int> rows;
    std::vector<int> centres;
    for (int y = std::max(border.top() + 1, 0); y < bottom - 1; y += row_step)
    {
        const unsigned char* row = &mask.row(y)[0][0];
        int first = left;
        while (first < right && row[first] == 0)
            ++first;
        if (first >= right)
            continue;
        int last = right - 1;
        while (row[last] == 0)
            --last;
        rows.push_back(y);
        centres.push_back((first + last) / 2);
    }
    if (rows.size() < 2)
        return std::nullopt;
    std::vector<float> slopes;
    for (std::size_t i = 1; i < rows.size(); ++i)
        slopes.push_back(float(centres[i] - centres[i - 1]) / float(rows[i] - rows[i - 1]));
    const float mean = zev::interquartile_mean(slopes);
    return static_cast<float>(std::atan(double(mean)) * 180.0 / 3.141592653589793);
}

QRect subject_bounds(zev::image_access_w8 mask)
{
    int left = mask.width;
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; mask.data != nullptr && y < mask.height; ++y)
    {
        const unsigned char* row = &mask.row(y)[0][0];
        int first = 0;
        while (first < mask.width && row[first] == 0)
            ++first;
        if (first == mask.width)
            continue;
        int last = mask.width - 1;
        while (row[last] == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect clamped_border(QRect border, int width, int height)
{
    const int last_x = std::max(width - 1, 0);
    const int last_y = std::max(height - 1, 0);
    return QRect(QPoint(std::clamp(border.left(), 0, last_x), std::clamp(border.top(), 0, last_y)),
                 QPoint(std::clamp(border.right(), 0, last_x), std::clamp(border.bottom(), 0, last_y)));
}
}  // namespace vel
