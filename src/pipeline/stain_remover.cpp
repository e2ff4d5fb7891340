/*
 * Groups connected pixels by the sum of mask and brush and marks the small groups in a third
 * plane. mark_stains has scan turn the rows, in parallel bands, into runs: classify_row makes two
 * bit rows and append_runs reads the gaps between their set bits. The bands' runs are joined in
 * row order, and mark_groups then walks from run to run across neighbouring rows. Bytes outside
 * small groups are not written, so reset_stain_plane has to prepare the plane before each search.
 */
#include "src/pipeline/stain_remover.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "src/pipeline/mask_offset.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/image_threaded_process.h"

namespace vel
{
namespace
{
// A maximal horizontal stretch of one kind in one row, both ends included.
struct run
{
    int32_t first;
    int32_t last;
};

// The runs of one kind, row by row: row y's runs are runs[row_start[y]] up to
// runs[row_start[y + 1]], left to right.
struct run_table
{
    std::vector<run> runs;
    // Holds one entry more than there are rows, starting with 0, so a row without runs has two
    // equal entries: rows of 2, 0 and 3 runs give 0, 2, 2, 5.
    std::vector<int64_t> row_start;
};

// The two bit rows of one image row: bit x is set where pixel x is fully
// opaque (value >= 255), or fully transparent (value <= 0).
struct row_bits
{
    std::vector<uint64_t> opaque;
    std::vector<uint64_t> transparent;
};

// value = mask + 2 brush - 254: opaque from mask + 2 brush >= 509,
// transparent up to mask + 2 brush <= 254.
constexpr int opaque_sum = 509;
// A brush of 127 adds 254 and leaves the mask to decide: mask 255 gives 509, opaque; mask 0 gives
// 254, transparent; mask 200 gives 454, neither, so the pixel counts for both kinds of group.
constexpr int transparent_sum = 254;

// Needs a 64-bit word in both bit rows for each started 64 pixels. Old bits are cleared here, so
// one row_bits serves row after row.
void classify_row(const unsigned char* mask, const unsigned char* brush, int width, row_bits& bits)
{
    std::fill(bits.opaque.begin(), bits.opaque.end(), 0);
    std::fill(bits.transparent.begin(), bits.transparent.end(), 0);
    const __m128i zero = _mm_setzero_si128();
    // The vector compares are strict, so each threshold moves by one: sum > 508 equals sum >= 509,
    // and sum < 255 equals sum <= 254.
    const __m128i opaque_above = _mm_set1_epi16(opaque_sum - 1);
    const __m128i transparent_below = _mm_set1_epi16(transparent_sum + 1);
    int x = 0;
    for (; x + 16 <= width; x += 16)
    {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(brush + x));
        // Widened to 16 bits, the largest sum, 255 + 2 * 255 = 765, can't overflow.
        const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(m, zero), _mm_slli_epi16(_mm_unpacklo_epi8(b, zero), 1));
        const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(m, zero), _mm_slli_epi16(_mm_unpackhi_epi8(b, zero), 1));
        const uint64_t opaque = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_packs_epi16(_mm_cmpgt_epi16(low, opaque_above), _mm_cmpgt_epi16(high, opaque_above))));
        const uint64_t transparent = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_packs_epi16(_mm_cmplt_epi16(low, transparent_below), _mm_cmplt_epi16(high, transparent_below))));
        // x is a multiple of 16 here, so the sixteen bits shift by 0, 16, 32 or 48 and never cross
        // into the next word.
        bits.opaque[x >> 6] |= opaque << (x & 63);
        bits.transparent[x >> 6] |= transparent << (x & 63);
    }
    for (; x < width; ++x)
    {
        const int sum = int(mask[x]) + 2 * int(brush[x]);
        if (sum >= opaque_sum)
            bits.opaque[x >> 6] |= uint64_t(1) << (x & 63);
        if (sum <= transparent_sum)
            bits.transparent[x >> 6] |= uint64_t(1) << (x & 63);
    }
}

// The first position at or after from whose bit is set (want_set) or clear,
// or limit when there is none before it.
int next_bit(const std::vector<uint64_t>& words, int from, int limit, bool want_set)
{
    std::size_t index = std::size_t(from) >> 6;
    if (index >= words.size())
        return limit;
    uint64_t word = want_set ? words[index] : ~words[index];
    word &= ~uint64_t(0) << (from & 63);
    while (word == 0)
    {
        if (++index >= words.size())
            return limit;
        word = want_set ? words[index] : ~words[index];
    }
    // The word is not 0 here, as counting its trailing zeros requires. Unused bits past the width
    // are clear and can match a search for clear bits, so the position is cut to limit.
    const int position = int(index << 6) + __builtin_ctzll(word);
    return std::min(position, limit);
}

// Appends the runs of clear bits (pixels not of the bounding kind).
void append_runs(const std::vector<uint64_t>& bounds, int width, std::vector<run>& runs)
{
    // With width 8 and bits 2 and 3 set, the loop appends 0 to 1, jumps to 2, and appends 4 to 7;
    // a fully set row appends nothing.
    int x = 0;
    while (x < width)
    {
        const int first = next_bit(bounds, x, width, false);
        if (first >= width)
            break;
        const int end = next_bit(bounds, first, width, true);
        runs.push_back({first, end - 1});
        x = end;
    }
}

// What one band gathers without a lock. It keeps counts per row rather than positions, as a band
// can't know how many runs the bands above it hold.
struct band_runs
{
    std::vector<run> not_opaque;
    std::vector<run> not_transparent;
    std::vector<int64_t> not_opaque_counts;  // per row of the band
    std::vector<int64_t> not_transparent_counts;
};

// Bands must be appended from the top down, and row_start must already hold its first 0, since
// each row's end builds on the one before.
void append_band(run_table& table, const std::vector<run>& runs, const std::vector<int64_t>& counts)
{
    table.runs.insert(table.runs.end(), runs.begin(), runs.end());
    for (const int64_t count : counts)
        table.row_start.push_back(table.row_start.back() + count);
}

// The planes' rows as runs of both kinds; a kind whose limit is below 1 is
// not collected.
void scan(zev::image_access_w8 mask, zev::image_access_w8 brush, const stain_limits& limits, run_table& not_opaque,
          run_table& not_transparent)
{
    const bool holes = limits.holes >= 1;
    const bool dust = limits.dust >= 1;
    std::mutex tables_mutex;
    std::map<int, band_runs> bands;  // keyed by the band's top row
    zev::image_threaded_process<zev::image_simple<1>>(
        QRect(0, 0, mask.width, mask.height), [&](QRect band) {
            band_runs found;
            row_bits bits;
            bits.opaque.resize((std::size_t(mask.width) + 63) / 64);
            bits.transparent.resize(bits.opaque.size());
            for (int y = band.top(); y <= band.bottom(); ++y)
            {
                classify_row(&mask.row(y)[0][0], &brush.row(y)[0][0], mask.width, bits);
                if (holes)
                {
                    const std::size_t before = found.not_opaque.size();
                    append_runs(bits.opaque, mask.width, found.not_opaque);
                    found.not_opaque_counts.push_back(int64_t(found.not_opaque.size() - before));
                }
                if (dust)
                {
                    const std::size_t before = found.not_transparent.size();
                    append_runs(bits.transparent, mask.width, found.not_transparent);
                    found.not_transparent_counts.push_back(int64_t(found.not_transparent.size() - before));
                }
            }
            std::lock_guard<std::mutex> lock(tables_mutex);
            bands[band.top()] = std::move(found);
        });
    for (run_table* table : {&not_opaque, &not_transparent})
    {
        table->runs.clear();
        table->row_start.assign(1, 0);
    }
    // The map yields the bands by top row whatever order the threads finished in, which keeps
    // row_start in step with the image rows.
    for (auto& [top, found] : bands)
    {
        if (holes)
            append_band(not_opaque, found.not_opaque, found.not_opaque_counts);
        if (dust)
            append_band(not_transparent, found.not_transparent, found.not_transparent_counts);
        found = band_runs();
    }
}

struct queued_run
{
    uint32_t index;
    int32_t row;
};

// Walks every group of the table (runs of adjacent rows that share a column
// belong together) and writes value over each group of at most limit pixels.
void mark_groups(const run_table& table, int height, int limit, unsigned char value, zev::image_access_w8 stains)
{
    const std::vector<run>& runs = table.runs;
    if (runs.empty() || runs.size() > std::numeric_limits<uint32_t>::max())
        return;
    std::vector<uint8_t> visited(runs.size(), 0);
    std::vector<queued_run> group;
    for (int y = 0; y < height; ++y)
    {
        for (int64_t start = table.row_start[y]; start < table.row_start[y + 1]; ++start)
        {
            if (visited[start])
                continue;
            group.clear();
            visited[start] = 1;
            group.push_back({uint32_t(start), y});
            int64_t pixels = 0;
            // group is both queue and member list: head moves on while the entries stay for the
            // writing below. The walk goes on past the limit; otherwise the unvisited rest would
            // later start a group of its own and could seem small enough.
            for (std::size_t head = 0; head < group.size(); ++head)
            {
                const queued_run current = group[head];
                const run& r = runs[current.index];
                pixels += r.last - r.first + 1;
                for (const int neighbour : {current.row - 1, current.row + 1})
                {
                    if (neighbour < 0 || neighbour >= height)
                        continue;
                    // For a run 5 to 9 beside runs 0 to 4, 6 to 7, 9 to 12 and 14 to 15, the
                    // search skips the first, as 4 < 5, and the loop takes the next two and stops
                    // at 14. The run ending at 4 touches only at a corner.
                    const auto begin = runs.begin() + table.row_start[neighbour];
                    const auto end = runs.begin() + table.row_start[neighbour + 1];
                    // Runs of a row are disjoint and ordered, so their last columns are ordered too.
                    auto it = std::lower_bound(begin, end, r.first,
                                               [](const run& candidate, int32_t x) { return candidate.last < x; });
                    for (; it != end && it->first <= r.last; ++it)
                    {
                        const std::size_t index = std::size_t(it - runs.begin());
                        if (visited[index])
                            continue;
                        // Marked when queued, not when read, so a run reached from two sides
                        // enters the group, and its pixels the sum, once.
                        visited[index] = 1;
                        group.push_back({uint32_t(index), neighbour});
                    }
                }
            }
            if (pixels > limit)
                continue;
            for (const queued_run& member : group)
            {
                const run& r = runs[member.index];
                std::memset(&stains.row(member.row)[r.first][0], value, std::size_t(r.last - r.first + 1));
            }
        }
    }
}
}  // namespace

std::optional<stain_limits> stain_limits_from(std::optional<int> holes, std::optional<int> dust)
{
    if (!dust)
        return std::nullopt;
    const stain_limits limits{holes.value_or(0), *dust};
    if (limits.holes < 1 && limits.dust < 1)
        return std::nullopt;
    return limits;
}

void reset_stain_plane(zev::image_unified<zev::image_simple<1>>& stains, QSize photo)
{
    if (stains.size() != photo)
        stains = zev::image_unified<zev::image_simple<1>>(photo.width(), photo.height());
    if (!stains.empty())
        stains.fill(zev::pixel_w{{plane_untouched}});
}

void mark_stains(zev::image_access_w8 mask, zev::image_access_w8 brush, const stain_limits& limits,
                 zev::image_access_w8 stains, zev::timer* timer, int32_t photo_bytes)
{
    // Rows of all three planes are read or written with the mask's coordinates, so unequal sizes
    // would reach outside a plane.
    if (mask.data == nullptr || brush.data == nullptr || stains.data == nullptr || mask.width <= 0 ||
        mask.height <= 0 || brush.width != mask.width || brush.height != mask.height ||
        stains.width != mask.width || stains.height != mask.height)
        return;
    if (limits.holes < 1 && limits.dust < 1)
        return;
    run_table not_opaque;
    run_table not_transparent;
    scan(mask, brush, limits, not_opaque, not_transparent);
    if (timer)
        timer->checkpoint("scanning image", photo_bytes);
    if (limits.holes >= 1)
        mark_groups(not_opaque, mask.height, limits.holes, 255, stains);
    if (limits.dust >= 1)
        mark_groups(not_transparent, mask.height, limits.dust, 0, stains);
    if (timer)
        timer->checkpoint("processing groups", photo_bytes);
}
}  // namespace vel
