/*
 * Finds the first and last subject pixel of each visited row, and from these the outermost points
 * and the box of the subject. find_subject clips the crop rectangle to whole rows and columns of
 * the planes, lets parallel bands search their share, and joins the band results from the top
 * down. The joining keeps the earlier of two equal points, so its order matters. border_search_due
 * is a separate test that tells a caller whether a search may start.
 */
#include "src/pipeline/subject_border.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

#include "src/pipeline/mask_offset.h"
#include "toolkit/image/image_threaded_process.h"

namespace vel
{
namespace
{
// A fast search can miss parts that lie between the sampled rows and columns, so its box may be
// smaller than a slow one's.
constexpr int fast_step = 10;

// Far beyond any plane; keeps float-to-int conversions defined.
constexpr float border_coordinate_limit = 1 << 30;

// Keeps the result within plus or minus 1 << 30; the negated test also sends NaN to the lower end.
int rounded_border(float value)
{
    if (!(value >= -border_coordinate_limit))
        return -int(border_coordinate_limit);
    return static_cast<int>(std::round(std::min(value, border_coordinate_limit)));
}

bool same_size(zev::image_access_w8 a, zev::image_access_w8 b)
{
    return a.width == b.width && a.height == b.height;
}

// Merges b (met later in row order) into a.
void merge_later(subject_search& a, const subject_search& b)
{
    if (!b.found)
        return;
    if (!a.found)
    {
        a = b;
        return;
    }
    // Strict comparisons let a keep its point on a tie, so of two equal columns the upper row's
    // pixel stays.
    if (b.extremes.leftmost.x() < a.extremes.leftmost.x())
        a.extremes.leftmost = b.extremes.leftmost;
    if (b.extremes.rightmost.x() > a.extremes.rightmost.x())
        a.extremes.rightmost = b.extremes.rightmost;
    if (b.extremes.topmost.y() < a.extremes.topmost.y())
        a.extremes.topmost = b.extremes.topmost;
    if (b.extremes.bottommost.y() > a.extremes.bottommost.y())
        a.extremes.bottommost = b.extremes.bottommost;
    a.bounds = QRect(QPoint(a.extremes.leftmost.x(), a.extremes.topmost.y()),
                     QPoint(a.extremes.rightmost.x(), a.extremes.bottommost.y()));
}

// A row's first and last subject pixel among the sampled columns.
void note_row(subject_search& result, int y, int first, int last)
{
    subject_search row;
    row.found = true;
    row.extremes = {QPoint(first, y), QPoint(last, y), QPoint(first, y), QPoint(first, y)};
    row.bounds = QRect(QPoint(first, y), QPoint(last, y));
    merge_later(result, row);
}
}  // namespace

subject_search find_subject(zev::image_access_w8 mask, zev::image_access_w8 brush, zev::image_access_w8 stain,
                            const QRectF& crop, int shift_x, int shift_y, bool fast)
{
    if (mask.data == nullptr || brush.data == nullptr || stain.data == nullptr || mask.width <= 0 ||
        mask.height <= 0 || !same_size(mask, brush) || !same_size(mask, stain))
        return {};
    if (!std::isfinite(crop.x()) || !std::isfinite(crop.y()) || !std::isfinite(crop.width()) ||
        !std::isfinite(crop.height()))
        return {};

    const double crop_x = crop.x() - shift_x;
    const double crop_y = crop.y() - shift_y;
    const int first_row = std::max(rounded_border(float(crop_y)), 0);
    const double last_row_value = std::min(crop_y + crop.height(), double(mask.height - 1));
    const int first_column = std::max(rounded_border(float(crop_x)), 0);
    // For x 10 and width 20 the end is 30: a slow search stops at column 30, a fast one at 29. An
    // end of 30.5 gives 30 for both.
    const double column_end = crop_x + crop.width();
    // Inclusive last column: below the end in a fast search, up to it otherwise.
    const double last_column_value =
        std::min(fast ? std::ceil(column_end) - 1 : std::floor(column_end), double(mask.width - 1));
    // Past this test both ends lie between 0 and the plane's last index, so the conversions to int
    // below are in range.
    if (last_row_value < first_row || last_column_value < first_column)
        return {};
    const int last_row = static_cast<int>(std::floor(last_row_value));
    const int last_column = static_cast<int>(last_column_value);
    const int step = fast ? fast_step : 1;

    std::array<int, 256> offset;
    for (int v = 0; v < 256; ++v)
        offset[v] = mask_offset(static_cast<unsigned char>(v));

    std::mutex results_mutex;
    std::map<int, subject_search> by_band;  // keyed by the band's top row
    zev::image_threaded_process<zev::image_simple<1>>(
        QRect(0, 0, mask.width, mask.height), [&](QRect band) {
            subject_search found;
            // With first_row 3, step 10 and a band from row 16, y starts at 16 + 7 = 23, which is
            // 3 + 20; each band thus visits the rows that one undivided search would.
            int y = std::max(band.top(), first_row);
            // Sampled rows keep the step from the first row of the range.
            y += (step - (y - first_row) % step) % step;
            for (; y <= std::min(band.bottom(), last_row); y += step)
            {
                const unsigned char* m = &mask.row(y)[0][0];
                const unsigned char* b = &brush.row(y)[0][0];
                const unsigned char* s = &stain.row(y)[0][0];
                auto subject = [&](int x) { return int(m[x]) + offset[b[x]] + offset[s[x]] > 0; };
                int first = first_column;
                while (first <= last_column && !subject(first))
                    first += step;
                if (first > last_column)
                    continue;
                // The last sampled column, not simply the range's end: columns 3 to 47 at step 10
                // give 3 + 40 = 43. The backward loop ends at first at the latest, which is known
                // to be subject.
                int last = first_column + (last_column - first_column) / step * step;
                while (last > first && !subject(last))
                    last -= step;
                note_row(found, y, first, last);
            }
            std::lock_guard<std::mutex> lock(results_mutex);
            by_band[band.top()] = found;
        });

    subject_search result;
    for (const auto& [top, found] : by_band)
        merge_later(result, found);
    return result;
}

// last_end is read only when all three flags are false.
bool border_search_due(bool fast, bool force, bool first_call, std::chrono::steady_clock::time_point last_end,
                       std::chrono::steady_clock::time_point now)
{
    if (fast || force || first_call)
        return true;
    return std::chrono::duration_cast<std::chrono::microseconds>(now - last_end).count() >= 100000;
}
}  // namespace vel
