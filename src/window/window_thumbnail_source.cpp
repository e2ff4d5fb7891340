#include "src/window/window_thumbnail_source.h"

#include <QPainter>

#include "src/document/thumbnail_model.h"
#include "src/pipeline/thumbnail_key.h"
#include "src/views/view_background.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"

namespace vel
{
namespace
{
// The main view's checkerboard, else one of the same colours.
QBrush grid_brush(const MainWindow& window)
{
    if (window.viewing.view_main != nullptr && !window.viewing.view_main->background_texture.isNull())
        return QBrush(window.viewing.view_main->background_texture);
    static const QImage tile = [] {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(QColor(255, 255, 255));
        QPainter painter(&image);
        painter.fillRect(0, 0, 10, 10, QColor(128, 128, 128));
        painter.fillRect(10, 10, 10, 10, QColor(128, 128, 128));
        return image;
    }();
    return QBrush(tile);
}
}  // namespace

window_thumbnail_source::window_thumbnail_source(const MainWindow& window, const thumbnail_model& model)
    : window(window), model(model)
{
}

int window_thumbnail_source::tile_count() const
{
    return model.rowCount();
}

thumbnail_tile window_thumbnail_source::tile(int row) const
{
    const thumbnail_row& photo = model.row(row);
    thumbnail_tile tile;
    tile.name = photo.name;
    tile.current = photo.photo_path == window.editing.photo_path();
    // The current photo shows the window's live state, the others their side file's.
    tile.flags_known = tile.current || photo.side_read;
    tile.ai_mask = tile.current ? window.pipeline.ai_mask_present : photo.ai_mask;
    tile.ai_shadow = tile.current ? window.pipeline.ai_shadow_present : photo.ai_shadow;
    tile.mask_running = tile.current && window.pipeline.ai_mask_state == 2;
    // A preview made or applied in this session first, then the side file's.
    const auto cached = window.pipeline.thumbnail_previews.find(thumbnail_key(photo.photo_path));
    if (cached != window.pipeline.thumbnail_previews.end())
        tile.preview = cached->second;
    else if (!photo.preview.isNull())
        tile.preview = photo.preview;
    return tile;
}

QBrush window_thumbnail_source::preview_backdrop() const
{
    return views::backdrop_brush(window.editing.background(), grid_brush(window));
}

bool window_thumbnail_source::shows_shadows() const
{
    return window.pipeline.can_generate_shadow_masks();
}
}  // namespace vel
