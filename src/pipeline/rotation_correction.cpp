/*
 * Measures how far a subject leans from the middles of sampled mask rows, and maps border
 * rectangles from the turned photo back to the unturned one. The functions share no state;
 * rectangles use QRect's inclusive right and bottom, which the edge arithmetic has to allow for.
 */
#include "src/pipeline/rotation_correction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/image/rotate.h"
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
        // Needs no lower bound: the pixel at first is non-zero and stops the scan.
        int last = right - 1;
        while (row[last] == 0)
            --last;
        rows.push_back(y);
        centres.push_back((first + last) / 2);
    }
    if (rows.size() < 2)
        return std::nullopt;
    std::vector<float> slopes;
    // Dividing by the real row distance allows for skipped empty rows. Centres 200 at row 101 and
    // 210 at row 201 give 0.1, a lean of about 5.7 degrees.
    for (std::size_t i = 1; i < rows.size(); ++i)
        slopes.push_back(float(centres[i] - centres[i - 1]) / float(rows[i] - rows[i - 1]));
    const float mean = zev::interquartile_mean(slopes);
    return static_cast<float>(std::atan(double(mean)) * 180.0 / 3.141592653589793);
}

QRect unturned_border(QRect border, float degrees, int width, int height)
{
    if (degrees == 0 || border.isNull())
        return border;
    const double theta = zev::rotation_radians(degrees);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double centre_x = width / 2.0;
    const double centre_y = height / 2.0;
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    bool first = true;
    // The + 1 reaches the outer edge of the last column and row.
    for (const QPointF corner : {QPointF(border.left(), border.top()), QPointF(border.right() + 1, border.top()),
                                 QPointF(border.left(), border.bottom() + 1),
                                 QPointF(border.right() + 1, border.bottom() + 1)})
    {
        const double dx = corner.x() - centre_x;
        const double dy = corner.y() - centre_y;
        // The inverse of the clockwise turn, with y pointing down: at 90 degrees a corner 10 right
        // of the centre came from 10 above it.
        const double x = centre_x + dx * c + dy * s;
        const double y = centre_y - dx * s + dy * c;
        left = first ? x : std::min(left, x);
        right = first ? x : std::max(right, x);
        top = first ? y : std::min(top, y);
        bottom = first ? y : std::max(bottom, y);
        first = false;
    }
    // Both roundings enlarge the box to whole pixels: edges 10.2 and 20.4 become columns 10 to 20.
    // The clamp keeps the value within int before the cast.
    const auto inward = [](double v) { return static_cast<int>(std::clamp(std::floor(v), -1e9, 1e9)); };
    const auto outward = [](double v) { return static_cast<int>(std::clamp(std::ceil(v), -1e9, 1e9)) - 1; };
    return QRect(QPoint(inward(left), inward(top)), QPoint(outward(right), outward(bottom)));
}

QRect clamped_border(QRect border, int width, int height)
{
    // At least 0, since std::clamp needs its low bound not above the high one. A null border comes
    // out as the single pixel (0, 0), so test for null before calling.
    const int last_x = std::max(width - 1, 0);
    const int last_y = std::max(height - 1, 0);
    return QRect(QPoint(std::clamp(border.left(), 0, last_x), std::clamp(border.top(), 0, last_y)),
                 QPoint(std::clamp(border.right(), 0, last_x), std::clamp(border.bottom(), 0, last_y)));
}
}  // namespace vel
