#include "tools/ml_standin/mask_method.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ml_standin
{
namespace
{
using plane = std::vector<uint8_t>;

int median(std::vector<int>& values)
{
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Keeps only the largest 4-connected region of set pixels.
void keep_largest_region(plane& set, int width, int height)
{
    std::vector<int> label(set.size(), 0);
    std::vector<int> stack;
    int best_label = 0;
    size_t best_size = 0;
    int next_label = 0;
    for (int start = 0; start < int(set.size()); ++start)
    {
        if (!set[start] || label[start])
            continue;
        ++next_label;
        size_t size = 0;
        stack.assign(1, start);
        label[start] = next_label;
        while (!stack.empty())
        {
            const int index = stack.back();
            stack.pop_back();
            ++size;
            const int x = index % width;
            const int y = index / width;
            const std::array<int, 4> neighbours{x > 0 ? index - 1 : -1, x + 1 < width ? index + 1 : -1,
                                                y > 0 ? index - width : -1, y + 1 < height ? index + width : -1};
            for (const int neighbour : neighbours)
                if (neighbour >= 0 && set[neighbour] && !label[neighbour])
                {
                    label[neighbour] = next_label;
                    stack.push_back(neighbour);
                }
        }
        if (size > best_size)
        {
            best_size = size;
            best_label = next_label;
        }
    }
    for (size_t i = 0; i < set.size(); ++i)
        set[i] = label[i] == best_label && best_label != 0;
}

// Sets every unset pixel that the border cannot reach through unset pixels.
void fill_holes(plane& set, int width, int height)
{
    plane outside(set.size(), 0);
    std::vector<int> stack;
    const auto seed = [&](int index) {
        if (!set[index] && !outside[index])
        {
            outside[index] = 1;
            stack.push_back(index);
        }
    };
    for (int x = 0; x < width; ++x)
    {
        seed(x);
        seed((height - 1) * width + x);
    }
    for (int y = 0; y < height; ++y)
    {
        seed(y * width);
        seed(y * width + width - 1);
    }
    while (!stack.empty())
    {
        const int index = stack.back();
        stack.pop_back();
        const int x = index % width;
        const int y = index / width;
        if (x > 0)
            seed(index - 1);
        if (x + 1 < width)
            seed(index + 1);
        if (y > 0)
            seed(index - width);
        if (y + 1 < height)
            seed(index + width);
    }
    for (size_t i = 0; i < set.size(); ++i)
        set[i] = !outside[i];
}

// One horizontal and one vertical box pass of the given radius, edges clamped.
plane box_blur(const plane& source, int width, int height, int radius)
{
    plane across(source.size());
    const int span = 2 * radius + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            int sum = 0;
            for (int dx = -radius; dx <= radius; ++dx)
                sum += source[y * width + std::clamp(x + dx, 0, width - 1)];
            across[y * width + x] = uint8_t((sum + span / 2) / span);
        }
    plane result(source.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            int sum = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                sum += across[std::clamp(y + dy, 0, height - 1) * width + x];
            result[y * width + x] = uint8_t((sum + span / 2) / span);
        }
    return result;
}

QImage to_image(const plane& values, int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        std::copy_n(values.data() + size_t(y) * width, width, image.scanLine(y));
    return image;
}
}  // namespace

subject_mask find_subject(const QImage& source)
{
    subject_mask result;
    if (source.isNull())
        return result;
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    const auto pixel = [&](int x, int y) { return image.constScanLine(y) + 3 * x; };

    // The background colour: the median of each channel over a border band.
    const int band = std::max(1, std::min(width, height) / 64);
    std::array<std::vector<int>, 3> border;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < band || y < band || x >= width - band || y >= height - band)
                for (int c = 0; c < 3; ++c)
                    border[c].push_back(pixel(x, y)[c]);
    std::array<int, 3> background{};
    for (int c = 0; c < 3; ++c)
        background[c] = median(border[c]);

    const auto distance = [&](const uint8_t* p) {
        const int dr = p[0] - background[0], dg = p[1] - background[1], db = p[2] - background[2];
        return int(std::lround(std::sqrt(double(dr * dr + dg * dg + db * db))));
    };

    // The threshold rises with the noise of the border, so texture in a plain
    // background does not count as subject.
    std::vector<int> border_distances;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < band || y < band || x >= width - band || y >= height - band)
                border_distances.push_back(distance(pixel(x, y)));
    const auto high = border_distances.begin() + border_distances.size() * 9 / 10;
    std::nth_element(border_distances.begin(), high, border_distances.end());
    const int threshold = std::max(30, *high * 3 / 2 + 10);

    plane subject(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            subject[size_t(y) * width + x] = distance(pixel(x, y)) > threshold;
    keep_largest_region(subject, width, height);
    fill_holes(subject, width, height);

    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (subject[size_t(y) * width + x])
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right >= 0)
        result.subject_box = QRect(QPoint(left, top), QPoint(right, bottom));

    for (auto& value : subject)
        value = value ? 255 : 0;
    const int softness = std::max(1, std::min(width, height) / 256);
    result.mask = to_image(box_blur(subject, width, height, softness), width, height);
    return result;
}

QImage shadow_below(const subject_mask& subject, QSize size)
{
    const int width = size.width();
    const int height = size.height();
    plane shadow(size_t(width) * height, 0);
    if (!subject.subject_box.isNull())
    {
        const QRect box = subject.subject_box;
        const double centre_x = box.center().x();
        const double centre_y = box.bottom();
        const double radius_x = std::max(2.0, box.width() * 0.6);
        const double radius_y = std::max(2.0, box.height() * 0.08);
        for (int y = std::max(0, int(centre_y - radius_y)); y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const double dx = (x - centre_x) / radius_x;
                const double dy = (y - centre_y) / radius_y;
                const double falloff = std::exp(-2.0 * (dx * dx + dy * dy));
                shadow[size_t(y) * width + x] = uint8_t(std::lround(255.0 * falloff));
            }
    }
    return to_image(box_blur(shadow, width, height, 2), width, height);
}
}  // namespace ml_standin
