/*
 * Copies, blends and fills 32-bit pixels row by row, taking the band in source coordinates and
 * adding the border or the shift to find the target pixel. Blends go through one integer formula,
 * and the copying variants run the in-place step on each row just copied, so both forms give the
 * same pixels. No state is kept between calls. Only centre_shift clips to its target and only
 * canvas_copy clamps its reads; elsewhere the caller's band must fit both images.
 */
#include "src/pipeline/output_kernels.h"

#include <algorithm>
#include <cstring>

namespace vel::output_kernels
{
namespace
{
// The division truncates: top 200 over bottom 100 at alpha 128 gives 38300 / 255 = 150. With
// inputs up to 255 the sum is at most 65025, so the result fits a byte.
inline uint8_t over(unsigned top, unsigned bottom, unsigned alpha)
{
    return static_cast<uint8_t>((top * alpha + bottom * (255 - alpha)) / 255);
}
}  // namespace

void border_copy(const zev::pixel_rows& source, const zev::pixel_rows& canvas, int border, QRect band)
{
    const std::size_t bytes = static_cast<std::size_t>(band.width()) * 4;
    for (int y = band.top(); y <= band.bottom(); ++y)
        std::memcpy(canvas.argb_row(y + border) + band.left() + border, source.argb_row(y) + band.left(), bytes);
}

void border_blend(const zev::pixel_rows& source, const zev::pixel_rows& canvas, int border, QRect band)
{
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        const zev::pixel_argb* from = source.argb_row(y);
        zev::pixel_argb* to = canvas.argb_row(y + border) + border;
        for (int x = band.left(); x <= band.right(); ++x)
        {
            const zev::pixel_argb s = from[x];
            zev::pixel_argb& c = to[x];
            if (s.alpha == 255)
            {
                c = s;
                continue;
            }
            c.blue = over(s.blue, c.blue, s.alpha);
            c.green = over(s.green, c.green, s.alpha);
            c.red = over(s.red, c.red, s.alpha);
            // Taken even at alpha 0, where the canvas keeps its colours but becomes transparent.
            c.alpha = s.alpha;
        }
    }
}

void white_fill(const zev::pixel_rows& image, QRect band)
{
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        zev::pixel_argb* row = image.argb_row(y);
        for (int x = band.left(); x <= band.right(); ++x)
            if (row[x].alpha == 0)
                row[x] = zev::pixel_argb(0x00FFFFFFu);
    }
}

void flatten(zev::pixel_argb* begin, zev::pixel_argb* end, zev::pixel_argb fill)
{
    // Only a fill alpha of exactly 0 takes this path; any other value is ignored and the fill's
    // colours count in full.
    if (fill.alpha == 0)
    {
        for (zev::pixel_argb* p = begin; p != end; ++p)
            p->alpha = 255;
        return;
    }
    for (zev::pixel_argb* p = begin; p != end; ++p)
    {
        const unsigned a = p->alpha;
        if (a == 255)
            continue;
        p->blue = over(p->blue, fill.blue, a);
        p->green = over(p->green, fill.green, a);
        p->red = over(p->red, fill.red, a);
        p->alpha = 255;
    }
}

void white_fill_copy(const zev::pixel_rows& source, const zev::pixel_rows& target, QRect band)
{
    const std::size_t bytes = static_cast<std::size_t>(band.width()) * 4;
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        std::memcpy(target.argb_row(y) + band.left(), source.argb_row(y) + band.left(), bytes);
        // A rectangle one row high, so the fill touches just the row copied above.
        white_fill(target, QRect(band.left(), y, band.width(), 1));
    }
}

void flatten_copy(const zev::pixel_rows& source, const zev::pixel_rows& target, zev::pixel_argb fill, QRect band)
{
    const std::size_t bytes = static_cast<std::size_t>(band.width()) * 4;
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        zev::pixel_argb* row = target.argb_row(y) + band.left();
        std::memcpy(row, source.argb_row(y) + band.left(), bytes);
        flatten(row, row + band.width(), fill);
    }
}

void canvas_copy(const zev::pixel_rows& source, const zev::pixel_rows& canvas, int dx, int dy, QRect band)
{
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        // The band may reach past the source, whose edge pixels then repeat: at width 100, x = -3
        // reads column 0 and x = 105 column 99. The source needs at least one pixel, or the
        // clamp's bounds cross.
        const zev::pixel_argb* from = source.argb_row(std::clamp(y, 0, source.height - 1));
        zev::pixel_argb* to = canvas.argb_row(y + dy) + dx;
        for (int x = band.left(); x <= band.right(); ++x)
            to[x] = from[std::clamp(x, 0, source.width - 1)];
    }
}

void centre_shift(const zev::pixel_rows& source, const zev::pixel_rows& target, int dx, int dy, QRect band)
{
    // The columns whose shifted position lies inside the target.
    const int left = std::max(band.left(), -dx);
    // With dx = -10 and a target 80 wide, columns 10 to 89 remain and land on 0 to 79.
    const int right = std::min(band.right(), target.width - 1 - dx);
    // Without this, a negative width would turn into a huge byte count in the copy.
    if (left > right)
        return;
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        const int to_y = y + dy;
        if (to_y < 0 || to_y >= target.height)
            continue;
        std::memcpy(target.argb_row(to_y) + left + dx, source.argb_row(y) + left,
                    static_cast<std::size_t>(right - left + 1) * 4);
    }
}
}  // namespace vel::output_kernels
