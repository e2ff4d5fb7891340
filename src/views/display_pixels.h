// What the scene items paint from. The pipeline composes straight-alpha
// ARGB32 images; QPainter blends only premultiplied (or opaque) pixels on its
// fast paths and converts anything else at every paint. A display_pixels
// keeps a premultiplied copy of one such image, tile by tile: a tile is
// converted when it is painted after its pixels changed, and only then.
// Opaque pixels premultiply to themselves: an opaque tile is copied only when
// it is painted beside translucent ones, and an image whose painted tiles are
// all opaque (a photo) is painted from its own pixels, without a copy.
// A change of more pixels than large_change is painted from the image itself
// (as QPainter converts it) until the image has stayed the same for
// settle_time, so that a run of whole-image updates (a slider drag) does not
// convert each of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <QImage>
#include <QRect>

namespace views
{
class display_pixels
{
public:
    // The image to draw the pixels of source inside area from, with the same
    // size and coordinates as source: source itself unless it is ARGB32;
    // source's pixels marked RGB32 when every tile over area is opaque (the
    // same pixels, painted without blending); else the copy with its tiles
    // over area brought up to date. It points into the copy or into source:
    // use it before the next call and while source is unchanged.
    // Scaled, translucent pixels are drawn from source: QPainter samples
    // before it converts there, which is faster than its blend of a scaled
    // premultiplied image.
    QImage prepared(const QImage& source, QRect area, bool scaled);
    // Whether every pixel of source inside area is opaque (false where that
    // is not known cheaply: formats with alpha other than ARGB32).
    bool opaque(const QImage& source, QRect area);
    // The parts of area that may hold pixels of source that are not opaque,
    // as runs of whole tiles cut to area (area itself where that is not
    // known); none when every pixel inside area is opaque.
    std::vector<QRect> translucent_parts(const QImage& source, QRect area);
    // The pixels of source changed inside region only, since source's cache
    // key was key_before: only the tiles over region are converted again.
    // Any other change (another key, another size) converts every tile.
    void changed(const QImage& source, qint64 key_before, QRect region);

    // Edge of a square tile, pixels.
    static constexpr int tile = 64;
    static constexpr std::int64_t large_change = std::int64_t(1) << 21;
    static constexpr std::chrono::milliseconds settle_time{150};
    // The clock settle_time is measured by (tests set their own).
    std::function<std::chrono::steady_clock::time_point()> clock = &std::chrono::steady_clock::now;

private:
    enum tile_state : std::uint8_t
    {
        stale,
        translucent,
        solid,         // opaque; its pixels are in source, not yet in the copy
        solid_copied,  // opaque, and copied
    };

    // Forgets every tile when source is not the image last seen.
    void follow(const QImage& source);
    // Converts the stale tiles of tiles (tile coordinates); false when they
    // are too many to convert yet.
    bool refresh(const QImage& source, QRect tiles);
    QRect tiles_over(QRect area) const;
    bool all_solid(QRect tiles) const;
    // The copy of size, made at its first use; false when it cannot be.
    bool make_copy();
    // Copies the opaque tiles of tiles not yet copied; false when the copy
    // cannot be made.
    bool copy_solid_tiles(const QImage& source, QRect tiles);

    // The size of the image followed; the copy, when made, has it.
    QSize size;
    QImage copy;
    qint64 key = 0;
    // When a paint first saw the image with key.
    std::chrono::steady_clock::time_point key_seen;
    int across = 0;
    int down = 0;
    std::vector<tile_state> states;
};

// The copies of the images the scene items paint, shared by the main scene
// (main view and navigator) and the external view's scene.
struct display_copies
{
    display_pixels result;
    display_pixels result_external;
    display_pixels background;
    display_pixels background_external;
    display_pixels output_preview;
};
}  // namespace views
