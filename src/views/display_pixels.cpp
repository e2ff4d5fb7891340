#include "src/views/display_pixels.h"

#include <algorithm>
#include <atomic>

#include "toolkit/image/image_threaded_process.h"

namespace views
{
namespace
{
// Premultiplies count pixels (exact for the opaque and the clear ones);
// false when one of them is not opaque.
bool premultiply(const QRgb* from, QRgb* to, int count)
{
    QRgb all = 0xFF000000u;
    for (int i = 0; i < count; ++i)
    {
        all &= from[i];
        to[i] = qPremultiply(from[i]);
    }
    return qAlpha(all) == 255;
}
}  // namespace

QImage display_pixels::prepared(const QImage& source, QRect area, bool scaled)
{
    if (source.format() != QImage::Format_ARGB32)
        return source;
    follow(source);
    if (copy.isNull())
        return source;
    const QRect tiles = tiles_over(area);
    if (!refresh(source, tiles))
        return source;
    const bool solid_tiles = all_solid(tiles);
    if (scaled && !solid_tiles)
        return source;
    const QImage::Format format = solid_tiles ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    return QImage(copy.constBits(), copy.width(), copy.height(), copy.bytesPerLine(), format);
}

bool display_pixels::opaque(const QImage& source, QRect area)
{
    if (source.format() != QImage::Format_ARGB32)
        return !source.isNull() && !source.hasAlphaChannel();
    follow(source);
    if (copy.isNull())
        return false;
    const QRect tiles = tiles_over(area);
    return refresh(source, tiles) && all_solid(tiles);
}

std::vector<QRect> display_pixels::translucent_parts(const QImage& source, QRect area)
{
    if (area.isEmpty() || opaque(source, area))
        return {};
    const QRect tiles = tiles_over(area);
    if (source.format() != QImage::Format_ARGB32 || copy.isNull() || tiles.isEmpty() ||
        !refresh(source, tiles))
        return {area};
    std::vector<QRect> parts;
    for (int y = tiles.top(); y <= tiles.bottom(); ++y)
    {
        const auto row = states.begin() + y * across;
        for (int x = tiles.left(); x <= tiles.right();)
        {
            if (row[x] == solid)
            {
                ++x;
                continue;
            }
            const int first = x;
            while (x <= tiles.right() && row[x] != solid)
                ++x;
            parts.push_back(QRect(first * tile, y * tile, (x - first) * tile, tile) & area);
        }
    }
    return parts;
}

void display_pixels::changed(const QImage& source, qint64 key_before, QRect region)
{
    if (source.format() != QImage::Format_ARGB32 || copy.isNull() || key != key_before ||
        copy.size() != source.size())
        return;
    key = source.cacheKey();
    key_seen = clock();
    const QRect tiles = tiles_over(region);
    for (int y = tiles.top(); y <= tiles.bottom(); ++y)
        std::fill_n(states.begin() + y * across + tiles.left(), tiles.width(), stale);
}

void display_pixels::follow(const QImage& source)
{
    if (source.cacheKey() == key && source.size() == copy.size())
        return;
    key = source.cacheKey();
    key_seen = clock();
    if (copy.size() != source.size())
    {
        copy = QImage();
        if (!source.isNull())
            copy = QImage(source.size(), QImage::Format_ARGB32_Premultiplied);
        across = (copy.width() + tile - 1) / tile;
        down = (copy.height() + tile - 1) / tile;
    }
    states.assign(static_cast<std::size_t>(across) * down, stale);
}

QRect display_pixels::tiles_over(QRect area) const
{
    area &= copy.rect();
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
        if (!std::all_of(row + tiles.left(), row + tiles.right() + 1, [](tile_state s) { return s == solid; }))
            return false;
    }
    return true;
}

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
    if (stale_tiles * tile * tile > large_change && clock() - key_seen < settle_time)
        return false;

    const QRect pixels = QRect(QPoint(tiles.left() * tile, first * tile),
                               QPoint((tiles.right() + 1) * tile - 1, (last + 1) * tile - 1)) &
                         copy.rect();
    std::vector<std::atomic<bool>> seen_translucent(states.size());
    uchar* to = copy.bits();
    const uchar* from = source.constBits();
    const qsizetype to_stride = copy.bytesPerLine();
    const qsizetype from_stride = source.bytesPerLine();
    zev::image_threaded_process(pixels, [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            const auto* from_row = reinterpret_cast<const QRgb*>(from + y * from_stride);
            auto* to_row = reinterpret_cast<QRgb*>(to + y * to_stride);
            const int index = (y / tile) * across;
            for (int x = band.left(); x <= band.right(); x += tile)
            {
                const int tile_index = index + x / tile;
                if (states[tile_index] != stale)
                    continue;
                const int count = std::min(tile, band.right() + 1 - x);
                if (!premultiply(from_row + x, to_row + x, count))
                    seen_translucent[tile_index].store(true, std::memory_order_relaxed);
            }
        }
    });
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
