/*
 * Fills a connected area span by span, with a queue instead of recursion. A seed taken from the
 * queue widens to its whole horizontal run, the run is written into the mask and the optional
 * second plane, and the rows above and below are scanned along it for new seeds. The mask itself
 * records progress, since a filled pixel equals the value and is no longer fillable.
 */
#include "src/pipeline/bucket_fill.h"

#include <cstring>

namespace vel
{
namespace
{
constexpr std::size_t reserved_seeds = 1000100;
// Used seeds are dropped from the front once this many have piled up.
constexpr std::size_t compaction_threshold = 1000000;

// Queues the first pixel of every run of fillable pixels of row y in
// [left, right].
void queue_runs(std::vector<std::pair<int, int>>& seeds, const unsigned char* row, int y, int left, int right,
                unsigned char value)
{
    // With value 255, the pixels 0 0 255 0 starting at x 0 queue x 0 and x 3.
    bool in_run = false;
    for (int x = left; x <= right; ++x)
    {
        const bool fillable = row[x] != value;
        if (fillable && !in_run)
            seeds.emplace_back(x, y);
        in_run = fillable;
    }
}
}  // namespace

int64_t bucket_fill::operator()(zev::image_access_w8 mask, zev::image_access_w8 also, QPoint seed,
                                unsigned char value)
{
    if (mask.data == nullptr || seed.x() < 0 || seed.y() < 0 || seed.x() >= mask.width || seed.y() >= mask.height)
        return 0;
    // A second plane of another size is ignored, and the mask is still filled.
    if (also.data != nullptr && (also.width != mask.width || also.height != mask.height))
        also.data = nullptr;
    if (mask.row(seed.y())[seed.x()][0] == value)
        return 0;
    if (seeds.capacity() < reserved_seeds)
        seeds.reserve(reserved_seeds);

    int64_t filled = 0;
    std::size_t head = 0;
    seeds.emplace_back(seed.x(), seed.y());
    while (head < seeds.size())
    {
        const auto [x, y] = seeds[head++];
        if (head > compaction_threshold)
        {
            seeds.erase(seeds.begin(), seeds.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        unsigned char* row = &mask.row(y)[0][0];
        // Different spans can queue seeds in the same run; the later seed finds it already filled.
        if (row[x] == value)
            continue;
        int left = x;
        // A seed may lie inside its run: for a span 5 to 9, a run 3 to 7 below is queued at 5 and
        // widened back to 3.
        while (left > 0 && row[left - 1] != value)
            --left;
        int right = x;
        while (right + 1 < mask.width && row[right + 1] != value)
            ++right;
        const std::size_t count = std::size_t(right - left + 1);
        std::memset(row + left, value, count);
        if (also.data != nullptr)
            std::memset(&also.row(y)[left][0], value, count);
        filled += int64_t(count);
        if (y > 0)
            queue_runs(seeds, &mask.row(y - 1)[0][0], y - 1, left, right, value);
        if (y + 1 < mask.height)
            queue_runs(seeds, &mask.row(y + 1)[0][0], y + 1, left, right, value);
    }
    seeds.clear();
    return filled;
}
}  // namespace vel
