// Shifting and cutting out: scaled_and_translated_fast, translated and copy.
#include <algorithm>
#include <cstring>
#include <string>

#include "toolkit/core/exception.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_depth.h"
#include "toolkit/image/pixel_rows.h"
#include "toolkit/image/scale_impl.h"

namespace zev::detail
{
namespace
{
// Source index of a result position, or -1 outside the source. The position
// is truncated toward zero (so -0.5 shows index 0); it is compared as a float
// first, so no conversion ever overflows.
inline int sample_index(float position, int count)
{
    // Written as negated comparisons so that a position that is not a number also ends up outside.
    // With a count of 100, position 99.9 gives index 99, while 100.0 and -1.0 give -1.
    if (!(position > -1.0f) || !(position < float(count)))
        return -1;
    const int index = static_cast<int>(position);
    // A large count can round up when it becomes a float (16777219 becomes 16777220), so the
    // truncated index may equal count and is compared once more as an integer.
    return index < count ? index : -1;
}

// Every pixel of the band: its source pixel, or 0 outside the source (or
// everywhere, without one).
template <int Bytes>
void sample_band(const pixel_rows& source, const pixel_rows& target, QRect band, int offset_x, int offset_y,
                 float step)
{
    // Walks the result and looks up the source, so step and offsets are in source terms: with step
    // 2 and offset 10, result row 5 shows source row 20. A step above 1 therefore shrinks the
    // picture. No blending takes place; each result pixel copies one source pixel.
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        unsigned char* to = target.row(y);
        // An empty source is ruled out here, before any of its rows is asked for. A row outside
        // the source is cleared across the band in one go.
        const int sy = source.empty() ? -1 : sample_index(float(y) * step + float(offset_y), source.height);
        if (sy < 0)
        {
            std::memset(to + int64_t(band.left()) * Bytes, 0, std::size_t(band.width()) * Bytes);
            continue;
        }
        const unsigned char* from = source.row(sy);
        for (int x = band.left(); x <= band.right(); ++x)
        {
            const int sx = sample_index(float(x) * step + float(offset_x), source.width);
            if (sx >= 0)
                std::memcpy(to + int64_t(x) * Bytes, from + int64_t(sx) * Bytes, Bytes);
            else
                std::memset(to + int64_t(x) * Bytes, 0, Bytes);
        }
    }
}

// Columns first..last (inclusive) of one row set to value.
template <int Bytes>
void fill_run(unsigned char* row, int64_t first, int64_t last, const unsigned char* value)
{
    // An empty run is a normal case: translated passes one when a margin has no width, for example
    // columns 100 to 99.
    if (first > last)
        return;
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    unsigned char* at = row + first * Bytes;
    if constexpr (Bytes == 1)
    {
        std::memset(at, value[0], count);
    }
    else if constexpr (Bytes == 4)
    {
        uint32_t word;
        // Copied through memcpy because neither value nor the row position has to be aligned for a
        // 32-bit word.
        std::memcpy(&word, value, 4);
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(at + 4 * i, &word, 4);
    }
    else
    {
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(at + i * Bytes, value, Bytes);
    }
}

// Sets the whole band to one pixel value. QRect's right and bottom are inclusive, which matches
// the inclusive columns fill_run takes.
template <int Bytes>
void fill_translated_rows(const pixel_rows& target, QRect band, const unsigned char* value)
{
    for (int y = band.top(); y <= band.bottom(); ++y)
        fill_run<Bytes>(target.row(y), band.left(), band.right(), value);
}

// The text is fixed apart from the size at its end. The caller builds it before replacing sizes
// below 1, so it shows the size that was asked for.
std::string timer_name(int width, int height)
{
    return "zev::image_unified<Impl> zev::image_unified<Impl>::scaled_and_translated_fast(int, int, int, int, float, "
           "bool) const [with Impl = zev::image_freeimage] " +
           std::to_string(width) + "x" + std::to_string(height);
}

// Shared by both branches of scaled_and_translated_fast. The depth is taken from the result alone,
// so the source must have the same number of bytes per pixel, or sample_band would step through
// its rows wrongly.
template <typename Impl>
void sample_into(const image_unified<Impl>& source, image_unified<Impl>& result, int offset_x, int offset_y, float step)
{
    const pixel_rows from = readable_rows(source);
    const pixel_rows to = writable_rows(result);
    if (to.empty())
        return;
    // Turns the run-time depth into a compile-time constant, so that sample_band copies pixels of
    // a fixed size. The lambdas capture by reference, so the bands must be finished before this
    // function returns.
    with_pixel_depth<1, 4>("scaled_and_translated_fast", to.bytes_per_pixel, [&](auto depth) {
        constexpr int bytes = decltype(depth)::value;
        image_threaded_process(result, result.rect(), [&](image_unified<Impl>&, QRect band) {
            sample_band<bytes>(from, to, band, offset_x, offset_y, step);
        });
    });
}
}  // namespace

// Samples the source into a new image of width x height without changing the source. FreeImage
// images keep their depth of 1 or 4 bytes; the other types must pass require_argb32 and get a
// 4-byte result.
template <typename Impl>
image_unified<Impl> scaled_and_translated_fast(const image_unified<Impl>& source, int offset_x, int offset_y,
                                               int width, int height, float step, bool centre)
{
    if constexpr (std::is_same_v<Impl, image_freeimage>)
    {
        const int bytes_per_pixel = source.bytes_per_pixel();
        timer clock(timer_name(width, height), true,
                    uint32_t(uint64_t(std::max(source.width(), width)) * uint64_t(std::max(source.height(), height)) *
                             uint64_t(std::max(bytes_per_pixel, 0))));
        // A size below 1 is replaced rather than refused: by 10 here, by 2 for the other image
        // types.
        width = width < 1 ? 10 : width;
        height = height < 1 ? 10 : height;
        const int sw = source.width();
        const int sh = source.height();
        // Sources at most 2 pixels wide or high, empty ones included, are answered before the
        // depth check, so they do not throw whatever their depth.
        if (sw <= 2 || sh <= 2)
            return image_unified<Impl>(image_freeimage(width, height, pixel_argb(0xFF000000u)));
        if (bytes_per_pixel != 1 && bytes_per_pixel != 4)
            throw exception("ERROR: only 1 and 4 BPP supported");
        if (centre)
        {
            offset_x = static_cast<int>(float(-(sw / 2)) * step + float(width / 2));
            offset_y = static_cast<int>(float(-(sh / 2)) * step + float(height / 2));
        }
        // Every pixel is written: sampled, or 0 outside the source.
        image_unified<Impl> result = unset_image<Impl>(width, height, bytes_per_pixel);
        sample_into(source, result, offset_x, offset_y, step);
        return result;
    }
    else
    {
        require_argb32(source, "scaled_and_translated_fast");
        // The result's pixels start out unset. That is enough because sample_into writes every one
        // of them, with 0 where the source has none.
        image_unified<Impl> result = unset_image<Impl>(width < 1 ? 2 : width, height < 1 ? 2 : height, 4);
        sample_into(source, result, offset_x, offset_y, step);
        return result;
    }
}

template <typename Impl, typename Pixel>
image_unified<Impl> translated(const image_unified<Impl>& source, int dx, int dy, const Pixel& fill)
{
    // Without a shift the source is returned before any depth check, so a depth refused below
    // still passes here.
    if (dx == 0 && dy == 0)
        return source;
    constexpr int bytes = static_cast<int>(sizeof(Pixel));
    // The result holds the fill pixel's depth; a FreeImage source of another
    // depth has no pixels to move into it.
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        if (!source.empty())
            require_pixel_depth("translated", source.bytes_per_pixel(), {4});
    require_argb32(source, "translated");
    const int sw = source.width();
    const int sh = source.height();
    // Stays empty for a source without pixels; the check on the rows below then returns it as it
    // is.
    image_unified<Impl> result;
    if (sw > 0 && sh > 0)
        result = unset_image<Impl>(sw, sh, bytes);  // every pixel is written below
    const pixel_rows from = readable_rows(source);
    const pixel_rows to = writable_rows(result);
    if (to.empty() || from.empty())
        return result;
    const unsigned char* value = reinterpret_cast<const unsigned char*>(&fill);
    image_threaded_process(result, result.rect(), [&](image_unified<Impl>&, QRect band) {
        // Columns whose source column x + dx lies inside the source, in 64
        // bits so that no offset overflows; the margins beside them get fill.
        const int64_t first = std::max<int64_t>(band.left(), -int64_t(dx));
        // For a source 100 wide, dx 30 gives first 0 and last 69: columns 0..69 take source
        // columns 30..99, and 70..99 get fill. With dx -30, first is 30 and last 99, so the fill
        // goes to columns 0..29.
        const int64_t last = std::min<int64_t>(band.right(), int64_t(sw) - 1 - dx);
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            unsigned char* row = to.row(y);
            const int64_t sy = int64_t(y) - dy;
            // The test of first against last has to come before the copy. With dx 150 on a source
            // 100 wide, last is -51, and the length of the memcpy would be negative and turn into
            // a huge size.
            if (sy < 0 || sy >= sh || first > last)
            {
                fill_run<bytes>(row, band.left(), band.right(), value);
                continue;
            }
            fill_run<bytes>(row, band.left(), first - 1, value);
            // The three runs (left margin, source pixels, right margin) meet without a gap and
            // together cover the band's columns exactly, which the unset result depends on.
            std::memcpy(row + first * bytes, from.row(static_cast<int>(sy)) + (first + dx) * bytes,
                        static_cast<std::size_t>((last - first + 1) * bytes));
            fill_run<bytes>(row, last + 1, band.right(), value);
        }
    });
    return result;
}

// Cuts the window of width x height with its top left corner at (x, y) of the source. The window
// may stick out on any side or miss the source altogether; those pixels get fill.
template <typename Impl, typename Pixel>
image_unified<Impl> copy(const image_unified<Impl>& source, int x, int y, int width, int height, const Pixel& fill)
{
    constexpr int bytes = static_cast<int>(sizeof(Pixel));
    const int sw = source.width();
    const int sh = source.height();
    // A width or height below 1 stands for the source's full size, not for the rest of the source
    // from x or y on.
    width = width < 1 ? sw : width;
    height = height < 1 ? sh : height;
    // The columns and rows of the window that lie inside the source.
    const int64_t first_x = std::clamp<int64_t>(-int64_t(x), 0, width);
    // The columns are counted from the window's left edge, with the end exclusive. For a source
    // 100 wide and a window of 50, x = 80 gives 0..20 and x = -10 gives 10..50. The lower limit
    // first_x keeps the range from turning negative when the window misses the source.
    const int64_t end_x = std::clamp<int64_t>(int64_t(sw) - x, first_x, width);
    const int64_t first_y = std::clamp<int64_t>(-int64_t(y), 0, height);
    const int64_t end_y = std::clamp<int64_t>(int64_t(sh) - y, first_y, height);
    const bool reads_source = first_x < end_x && first_y < end_y;
    // A FreeImage source is read as 4-byte pixels: its accessor's depth check
    // on the first pixel read refuses any other depth before anything is made.
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        if (reads_source)
            source.impl.get(static_cast<int>(x + first_x), static_cast<int>(y + first_y));
    // The depth matters just when pixels are taken over. A window wholly outside the source yields
    // a picture of fill whatever the source's depth.
    if (reads_source)
        require_argb32(source, "copy");

    image_unified<Impl> result;
    if (width > 0 && height > 0)
        result = image_unified<Impl>(width, height);
    const pixel_rows to = writable_rows(result);
    if (to.empty())
        return result;
    const pixel_rows from = readable_rows(source);
    const unsigned char* value = reinterpret_cast<const unsigned char*>(&fill);
    // The whole result is filled first and the source part is then copied over it, so this order
    // must stay. It leaves the margins done without working them out one by one.
    fill_translated_rows<bytes>(to, QRect(0, 0, width, height), value);
    if (!reads_source)
        return result;
    // Result row i takes source row y + i. The sum is formed in 64 bits, and the limits first_y
    // and end_y keep it inside the source before it is narrowed to int.
    for (int64_t i = first_y; i < end_y; ++i)
        std::memcpy(to.row(static_cast<int>(i)) + first_x * bytes,
                    from.row(static_cast<int>(y + i)) + (x + first_x) * bytes,
                    static_cast<std::size_t>((end_x - first_x) * bytes));
    return result;
}

// These templates are defined in this source file, so a combination of image and fill type can be
// linked elsewhere just when it is listed here. The lists differ: copy, for instance, has no line
// for image_simple<3> or image_simple<4>.
template image_unified<image_simple<1>> scaled_and_translated_fast(const image_unified<image_simple<1>>&, int, int, int, int, float, bool);
template image_unified<image_simple<4>> scaled_and_translated_fast(const image_unified<image_simple<4>>&, int, int, int, int, float, bool);
template image_unified<image_freeimage> scaled_and_translated_fast(const image_unified<image_freeimage>&, int, int, int, int, float, bool);
template image_unified<image_crossbreed> scaled_and_translated_fast(const image_unified<image_crossbreed>&, int, int, int, int, float, bool);
template image_unified<image_simple<1>> translated(const image_unified<image_simple<1>>&, int, int, const pixel<1>&);
template image_unified<image_simple<3>> translated(const image_unified<image_simple<3>>&, int, int, const pixel<3>&);
template image_unified<image_simple<4>> translated(const image_unified<image_simple<4>>&, int, int, const pixel<4>&);
template image_unified<image_freeimage> translated(const image_unified<image_freeimage>&, int, int, const pixel_argb&);
template image_unified<image_crossbreed> translated(const image_unified<image_crossbreed>&, int, int, const pixel_argb&);
template image_unified<image_simple<1>> copy(const image_unified<image_simple<1>>&, int, int, int, int, const pixel<1>&);
template image_unified<image_freeimage> copy(const image_unified<image_freeimage>&, int, int, int, int, const pixel_argb&);
template image_unified<image_crossbreed> copy(const image_unified<image_crossbreed>&, int, int, int, int, const pixel_argb&);
}  // namespace zev::detail
