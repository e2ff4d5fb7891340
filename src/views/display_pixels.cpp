/*
 * Keeps one state per 64-pixel tile of the image last seen and uses it to choose what a paint
 * reads: the image itself, the image marked as opaque, or a premultiplied copy. Queries on ARGB32
 * images first call follow, which matches the states to the image, then tiles_over, then refresh,
 * which classifies stale tiles and converts the translucent ones. Only after refresh returns true
 * do the states over the area describe the current pixels. The worker bands read the states but
 * never write them; the calling thread updates them after each threaded pass.
 */
#include "src/views/display_pixels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "toolkit/image/image_threaded_process.h"

namespace views
{
namespace
{
// ANDing the pixels leaves alpha 255 only if each one has it: a single 0xFE among 0xFF gives 0xFE.
// This avoids a branch per pixel.
bool all_opaque(const QRgb* pixels, int count)
{
    QRgb all = 0xFF000000u;
    for (int i = 0; i < count; ++i)
        all &= pixels[i];
    return qAlpha(all) == 255;
}

void premultiply(const QRgb* from, QRgb* to, int count)
{
    for (int i = 0; i < count; ++i)
        to[i] = qPremultiply(from[i]);
}
}  // namespace

// follow must come before tiles_over, which clips to the size and relies on the grid that follow
// sets. When refresh puts the work off or cannot make the copy, the source is returned and
// QPainter converts it.
QImage display_pixels::prepared(const QImage& source, QRect area, bool scaled)
{
    if (source.format() != QImage::Format_ARGB32)
        return source;
    follow(source);
    if (size.isEmpty())
        return source;
    const QRect tiles = tiles_over(area);
    if (!refresh(source, tiles))
        return source;
    // Wraps the source's own buffer without copying it, so the result is valid only as long as
    // that buffer.
    if (all_solid(tiles))
        return QImage(source.constBits(), source.width(), source.height(), source.bytesPerLine(),
                      QImage::Format_RGB32);
    // The scaled test comes first, so a scaled paint never copies opaque tiles into a copy it will
    // not use.
    if (scaled || !copy_solid_tiles(source, tiles))
        return source;
    return QImage(copy.constBits(), copy.width(), copy.height(), copy.bytesPerLine(),
                  QImage::Format_ARGB32_Premultiplied);
}

// For ARGB32 a false can also mean that refresh has put the work off, so callers may not read it
// as proof of a translucent pixel.
bool display_pixels::opaque(const QImage& source, QRect area)
{
    if (source.format() != QImage::Format_ARGB32)
        return !source.isNull() && !source.hasAlphaChannel();
    follow(source);
    if (size.isEmpty())
        return false;
    const QRect tiles = tiles_over(area);
    return refresh(source, tiles) && all_solid(tiles);
}

// opaque has already followed the source and tried a refresh; the refresh repeated here tells "not
// known yet", which gives the whole area, from "known to have translucent tiles".
std::vector<QRect> display_pixels::translucent_parts(const QImage& source, QRect area)
{
    if (area.isEmpty() || opaque(source, area))
        return {};
    const QRect tiles = tiles_over(area);
    if (source.format() != QImage::Format_ARGB32 || size.isEmpty() || tiles.isEmpty() || !refresh(source, tiles))
        return {area};
    std::vector<QRect> parts;
    for (int y = tiles.top(); y <= tiles.bottom(); ++y)
    {
        const auto row = states.begin() + y * across;
        for (int x = tiles.left(); x <= tiles.right();)
        {
            if (row[x] == solid || row[x] == solid_copied)
            {
                ++x;
                continue;
            }
            // Neighbouring translucent tiles of a row join into one rectangle: with tiles 1 and 2
            // translucent between solid ones, it starts at x = 64 and is 128 wide before being cut
            // to area. Rows are not joined with each other.
            const int first = x;
            while (x <= tiles.right() && row[x] != solid && row[x] != solid_copied)
                ++x;
            parts.push_back(QRect(first * tile, y * tile, (x - first) * tile, tile) & area);
        }
    }
    return parts;
}

// Adopting the new cache key is what stops the next follow from making every tile stale. On an
// early return the old key stays, so follow sees the mismatch and starts over. The settle time
// restarts here as well.
void display_pixels::changed(const QImage& source, qint64 key_before, QRect region)
{
    if (source.format() != QImage::Format_ARGB32 || size.isEmpty() || key != key_before || size != source.size())
        return;
    key = source.cacheKey();
    key_seen = clock();
    const QRect tiles = tiles_over(region);
    for (int y = tiles.top(); y <= tiles.bottom(); ++y)
        std::fill_n(states.begin() + y * across + tiles.left(), tiles.width(), stale);
}

void display_pixels::follow(const QImage& source)
{
    if (source.cacheKey() == key && source.size() == size)
        return;
    key = source.cacheKey();
    key_seen = clock();
    // With an unchanged size the copy's buffer is kept and its tiles are overwritten as they are
    // refreshed; the stale states keep its old pixels from being used.
    if (size != source.size())
    {
        copy = QImage();
        size = source.size();
        // Rounded up so that a partial tile at the edge counts: a width of 100 gives (100 + 63) /
        // 64 = 2 tiles.
        across = (size.width() + tile - 1) / tile;
        down = (size.height() + tile - 1) / tile;
    }
    states.assign(static_cast<std::size_t>(across) * down, stale);
}

// Clips to the image, so the tile indexes always lie within states. QRect's right and bottom are
// inclusive: pixels 60 to 130 cover tiles 0 to 2. An empty result makes the callers' loops run
// zero times.
QRect display_pixels::tiles_over(QRect area) const
{
    area &= QRect(QPoint(0, 0), size);
    if (area.isEmpty())
        return QRect();
    return QRect(QPoint(area.left() / tile, area.top() / tile), QPoint(area.right() / tile, area.bottom() / tile));
}

bool display_pixels::all_solid(QRect tiles) const
{
    if (tiles.isEmpty())
        return false;
    for (int y = tiles.top(); y <= tiles.bottom(); ++y)
    {
        const auto row = states.begin() + y * across;
        if (!std::all_of(row + tiles.left(), row + tiles.right() + 1,
                         [](tile_state s) { return s == solid || s == solid_copied; }))
            return false;
    }
    return true;
}

bool display_pixels::make_copy()
{
    if (copy.isNull() && !size.isEmpty())
        copy = QImage(size, QImage::Format_ARGB32_Premultiplied);
    return !copy.isNull();
}

// Needs a refresh that returned true for the same tiles. Plain copying is enough because
// premultiplying by alpha 255 changes nothing.
bool display_pixels::copy_solid_tiles(const QImage& source, QRect tiles)
{
    const auto uncopied = [this](int y, const QRect& tiles) {
        const auto row = states.begin() + y * across;
        return std::find(row + tiles.left(), row + tiles.right() + 1, solid) != row + tiles.right() + 1;
    };
    int first = -1;
    int last = -1;
    for (int y = tiles.top(); y <= tiles.bottom(); ++y)
        if (uncopied(y, tiles))
        {
            first = first < 0 ? y : first;
            last = y;
        }
    if (first < 0)
        return true;
    if (!make_copy())
        return false;
    // Whole tiles from the first to the last row that needs copying, cut to the image, since edge
    // tiles may be partial.
    const QRect pixels = QRect(QPoint(tiles.left() * tile, first * tile),
                               QPoint((tiles.right() + 1) * tile - 1, (last + 1) * tile - 1)) &
                         copy.rect();
    uchar* to = copy.bits();
    const uchar* from = source.constBits();
    const qsizetype to_stride = copy.bytesPerLine();
    const qsizetype from_stride = source.bytesPerLine();
    zev::image_threaded_process(pixels, [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            const int index = (y / tile) * across;
            for (int x = band.left(); x <= band.right(); x += tile)
                if (states[index + x / tile] == solid)
                    std::memcpy(to + y * to_stride + x * 4, from + y * from_stride + x * 4,
                                std::size_t(std::min(tile, band.right() + 1 - x)) * 4);
        }
    });
    // Marked only after the threaded pass, as the bands test for solid on every pixel row; an
    // earlier change would leave the remaining rows of a tile uncopied.
    for (int y = first; y <= last; ++y)
    {
        const auto row = states.begin() + y * across;
        std::replace(row + tiles.left(), row + tiles.right() + 1, solid, solid_copied);
    }
    return true;
}

// Works in two passes, first finding which stale tiles are translucent, then premultiplying only
// those. On a false return the states are untouched, so the tiles stay stale and a later call
// tries again.
bool display_pixels::refresh(const QImage& source, QRect tiles)
{
    // The rows of tiles that hold a stale one.
    int first = -1;
    int last = -1;
    std::int64_t stale_tiles = 0;
    for (int y = tiles.top(); y <= tiles.bottom(); ++y)
    {
        const auto row = states.begin() + y * across;
        const auto count = std::count(row + tiles.left(), row + tiles.right() + 1, stale);
        if (count == 0)
            continue;
        stale_tiles += count;
        if (first < 0)
            first = y;
        last = y;
    }
    if (first < 0)
        return true;
    // With 4096 pixels a tile, 512 stale tiles are exactly large_change and are converted at once;
    // 513 wait until the key has been unchanged for settle_time.
    if (stale_tiles * tile * tile > large_change && clock() - key_seen < settle_time)
        return false;

    const QRect pixels = QRect(QPoint(tiles.left() * tile, first * tile),
                               QPoint((tiles.right() + 1) * tile - 1, (last + 1) * tile - 1)) &
                         QRect(QPoint(0, 0), size);
    // First which stale tiles are opaque: they are not copied. Only the
    // others are converted, into a copy made when the first of them is.
    std::vector<std::atomic<bool>> seen_translucent(states.size());
    const uchar* from = source.constBits();
    const qsizetype from_stride = source.bytesPerLine();
    std::atomic<bool> any_translucent{false};
    zev::image_threaded_process(pixels, [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            const auto* from_row = reinterpret_cast<const QRgb*>(from + y * from_stride);
            const int index = (y / tile) * across;
            for (int x = band.left(); x <= band.right(); x += tile)
            {
                // A band boundary may fall inside a tile, so two threads can test and set the same
                // flag; hence the atomics. Once a translucent pixel is found, the tile's later
                // rows are skipped.
                const int tile_index = index + x / tile;
                if (states[tile_index] != stale || seen_translucent[tile_index].load(std::memory_order_relaxed))
                    continue;
                if (!all_opaque(from_row + x, std::min(tile, band.right() + 1 - x)))
                {
                    seen_translucent[tile_index].store(true, std::memory_order_relaxed);
                    any_translucent.store(true, std::memory_order_relaxed);
                }
            }
        }
    });
    // The copy is made before any state changes, so no tile is marked translucent without a copy
    // to hold its pixels.
    if (any_translucent.load() && !make_copy())
        return false;
    if (any_translucent.load())
    {
        uchar* to = copy.bits();
        const qsizetype to_stride = copy.bytesPerLine();
        zev::image_threaded_process(pixels, [&](QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y)
            {
                const auto* from_row = reinterpret_cast<const QRgb*>(from + y * from_stride);
                auto* to_row = reinterpret_cast<QRgb*>(to + y * to_stride);
                const int index = (y / tile) * across;
                for (int x = band.left(); x <= band.right(); x += tile)
                {
                    const int tile_index = index + x / tile;
                    if (states[tile_index] == stale && seen_translucent[tile_index].load(std::memory_order_relaxed))
                        premultiply(from_row + x, to_row + x, std::min(tile, band.right() + 1 - x));
                }
            }
        });
    }
    // Tiles in these rows that were not stale keep their state, so a solid_copied tile is not
    // copied again.
    for (int y = first; y <= last; ++y)
    {
        for (int x = tiles.left(); x <= tiles.right(); ++x)
        {
            const int index = y * across + x;
            if (states[index] == stale)
                states[index] = seen_translucent[index].load(std::memory_order_relaxed) ? translucent : solid;
        }
    }
    return true;
}
}  // namespace views
