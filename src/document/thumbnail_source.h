// What the thumbnail strip's painter reads, and nothing more: for each tile
// its photo's name, state and preview, and the two things all tiles share.
// The window answers it for the photos of its folder (window_thumbnail_source).
#pragma once

#include <optional>

#include <QBrush>
#include <QImage>
#include <QString>

namespace vel
{
struct thumbnail_tile
{
    QString name;  // the file name without its extension
    // The window's current photo: its tile is framed.
    bool current = false;
    // Whether the AI flags below are known (the current photo's always,
    // another's once its side file was read); unknown flags show no dots.
    bool flags_known = false;
    bool ai_mask = false;
    bool ai_shadow = false;
    // A mask request runs for the photo.
    bool mask_running = false;
    // The preview of its cut-out: none paints none; an empty one leaves the
    // tile to its name and frame.
    std::optional<QImage> preview;
};

class thumbnail_source
{
public:
    virtual ~thumbnail_source() = default;
    virtual int tile_count() const = 0;
    // The tile of the row, 0 <= row < tile_count().
    virtual thumbnail_tile tile(int row) const = 0;
    // What each preview is painted over: the backdrop of the background type.
    virtual QBrush preview_backdrop() const = 0;
    // Whether the dots are halved into the AI mask (left) and shadow (right).
    virtual bool shows_shadows() const = 0;
};
}  // namespace vel
