#include "tools/ml_standin/mask_method.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/ml_standin/background_model.h"

namespace ml_standin
{
namespace
{
using plane = std::vector<uint8_t>;

struct hole_rule
{
    int min_area;              // smaller enclosed regions are always filled
    double max_mean_distance;  // from the background, of a region that shows it
};

// Keeps the 4-connected regions of set pixels that are objects rather than
// specks: each at least a fiftieth of the largest, so that every one of
// several things on a backdrop (sweets on a plate, things on a desk) is kept
// while dust and noise are not.
void keep_objects(plane& set, int width, int height)
{
    std::vector<int> label(set.size(), 0);
    std::vector<size_t> sizes(1, 0);  // by label; label 0 is no region
    std::vector<int> stack;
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
        sizes.push_back(size);
        best_size = std::max(best_size, size);
    }
    const size_t smallest = std::max<size_t>(1, best_size / 50);
    for (size_t i = 0; i < set.size(); ++i)
        set[i] = label[i] != 0 && sizes[label[i]] >= smallest;
}

// Sets the unset pixels that the border cannot reach through unset pixels,
// except the enclosed regions that show the background: those large enough
// to matter whose mean distance from the background is within its noise.
void fill_holes(plane& set, const std::vector<float>& distance, int width, int height, const hole_rule& rule)
{
    plane outside(set.size(), 0);
    std::vector<int> stack;
    const auto flood = [&](int start, uint8_t mark, const std::function<void(int)>& visit) {
        outside[start] = mark;
        stack.assign(1, start);
        while (!stack.empty())
        {
            const int index = stack.back();
            stack.pop_back();
            visit(index);
            const int x = index % width;
            const int y = index / width;
            const std::array<int, 4> neighbours{x > 0 ? index - 1 : -1, x + 1 < width ? index + 1 : -1,
                                                y > 0 ? index - width : -1, y + 1 < height ? index + width : -1};
            for (const int neighbour : neighbours)
                if (neighbour >= 0 && !set[neighbour] && !outside[neighbour])
                {
                    outside[neighbour] = mark;
                    stack.push_back(neighbour);
                }
        }
    };
    const auto nothing = [](int) {};
    for (int x = 0; x < width; ++x)
        for (const int index : {x, (height - 1) * width + x})
            if (!set[index] && !outside[index])
                flood(index, 1, nothing);
    for (int y = 0; y < height; ++y)
        for (const int index : {y * width, y * width + width - 1})
            if (!set[index] && !outside[index])
                flood(index, 1, nothing);

    // Each enclosed region in turn: marked 2 while it is measured.
    std::vector<int> region;
    for (int start = 0; start < int(set.size()); ++start)
    {
        if (set[start] || outside[start])
            continue;
        region.clear();
        double distance_sum = 0;
        flood(start, 2, [&](int index) {
            region.push_back(index);
            distance_sum += distance[index];
        });
        const bool shows_background =
            int(region.size()) >= rule.min_area && distance_sum / double(region.size()) <= rule.max_mean_distance;
        for (const int index : region)
        {
            outside[index] = 1;
            set[index] = !shows_background;
        }
    }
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

// The subject against one background model: the objects that differ from
// it, with their holes filled.
plane subject_against(const QImage& image, const background_model& background)
{
    const int width = image.width();
    const int height = image.height();
    std::vector<float> distance(size_t(width) * height);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* line = image.constScanLine(y);
        for (int x = 0; x < width; ++x)
        {
            const auto expected = background.colour_at(x, y, width, height);
            const double dr = line[3 * x] - expected[0], dg = line[3 * x + 1] - expected[1],
                         db = line[3 * x + 2] - expected[2];
            distance[size_t(y) * width + x] = float(std::sqrt(dr * dr + dg * dg + db * db));
        }
    }

    // The threshold rises with the noise of the background, so texture in a
    // plain background does not count as subject.
    const double threshold = std::max(30.0, background.noise * 1.5 + 10);
    plane subject(size_t(width) * height);
    for (size_t i = 0; i < subject.size(); ++i)
        subject[i] = distance[i] > threshold;
    keep_objects(subject, width, height);
    // Small holes are filled whatever they show (gaps in a textured subject);
    // a larger one stays open when it is as close to the background as the
    // border's own background pixels are.
    const hole_rule holes{std::max(16, width * height / 2000), background.noise + 8};
    fill_holes(subject, distance, width, height, holes);
    return subject;
}

// A subject that covers most of the frame and touches all four edges is the
// backdrop seen from the wrong side.
bool plausible(const plane& subject, int width, int height)
{
    const size_t area = size_t(std::count(subject.begin(), subject.end(), uint8_t(1)));
    if (area * 2 <= subject.size())
        return true;
    bool top = false, bottom = false, left = false, right = false;
    for (int x = 0; x < width; ++x)
    {
        top = top || subject[x];
        bottom = bottom || subject[size_t(height - 1) * width + x];
    }
    for (int y = 0; y < height; ++y)
    {
        left = left || subject[size_t(y) * width];
        right = right || subject[size_t(y) * width + width - 1];
    }
    return !(top && bottom && left && right);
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
    // The likeliest background first; the next when its answer is not plausible.
    const std::vector<background_model> backgrounds = background_candidates(image);
    plane subject;
    for (const background_model& background : backgrounds)
    {
        plane candidate = subject_against(image, background);
        const bool accepted = plausible(candidate, width, height);
        if (subject.empty() || accepted)
            subject = std::move(candidate);
        if (accepted)
            break;
    }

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
