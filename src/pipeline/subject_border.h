// The search for the subject's bounding box in the working mask: a subject
// pixel is one where mask + offset(brush) + offset(stain) > 0 (the offset
// rule, unclamped), looked for inside the crop rectangle.
#pragma once

#include <chrono>

#include <QPoint>
#include <QRect>
#include <QRectF>

#include "toolkit/image/pixel.h"

namespace vel
{
// The subject pixels with the smallest x, largest x, smallest y and largest
// y, each the first met in row order; (-1, -1) until a search finds them.
struct subject_extremes
{
    QPoint leftmost{-1, -1};
    QPoint rightmost{-1, -1};
    QPoint topmost{-1, -1};
    QPoint bottommost{-1, -1};

    friend bool operator==(const subject_extremes& a, const subject_extremes& b)
    {
        return a.leftmost == b.leftmost && a.rightmost == b.rightmost && a.topmost == b.topmost &&
               a.bottommost == b.bottommost;
    }
};

struct subject_search
{
    bool found = false;
    QRect bounds;  // (smallest x, smallest y) to (largest x, largest y), inclusive
    subject_extremes extremes;
};

// Searches the crop rectangle moved by (-shift_x, -shift_y): rows from
// round(y) to y + height, columns from round(x) to x + width, both included
// (in a fast search the last column is excluded), never beyond the planes;
// rounding halves away from zero. A fast search visits every tenth row and
// column of these ranges only. Band-parallel; the result does not depend on
// the band count. Planes of different sizes, or empty, find nothing.
subject_search find_subject(zev::image_access_w8 mask, zev::image_access_w8 brush, zev::image_access_w8 stain,
                            const QRectF& crop, int shift_x, int shift_y, bool fast);

// Whether an unforced, slow search may run now: at least 0.1 s after the end
// of the last one, or when none ran yet. Fast and forced searches always run.
bool border_search_due(bool fast, bool force, bool first_call, std::chrono::steady_clock::time_point last_end,
                       std::chrono::steady_clock::time_point now);
}  // namespace vel
