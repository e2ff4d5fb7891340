/*
 * Answers the thumbnail strip's questions by reading the window's objects at the moment of the
 * call, and keeps no copy of its own. A tile starts from the model's row; if that row is the photo
 * being edited, the pipeline's live flags take the place of the stored ones. Backdrop and shadow
 * support come from the editing state, the view and the pipeline in the same way.
 */
#include "src/window/window_thumbnail_source.h"

#include <QPainter>

#include "src/document/thumbnail_model.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/thumbnail_key.h"
#include "src/views/view_background.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/view_keeper.h"

namespace vel
{
namespace
{
// The main view's checkerboard, else one of the same colours.
QBrush grid_brush(const view_keeper& viewing)
{
    if (viewing.view_main != nullptr && !viewing.view_main->background_texture.isNull())
        return QBrush(viewing.view_main->background_texture);
    // Painted once, at the first call that needs it: two grey 10 x 10 squares on the diagonal of a
    // white 20 x 20 image, which repeats as a seamless checkerboard.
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

// Stores references, so all four objects must outlive this source.
window_thumbnail_source::window_thumbnail_source(const editing_state& editing, const mask_pipeline& pipeline,
                                                 const view_keeper& viewing, const thumbnail_model& model)
    : editing(editing), pipeline(pipeline), viewing(viewing), model(model)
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
    tile.current = photo.photo_path == editing.photo_path();
    // The current photo shows the window's live state, the others their side file's.
    tile.flags_known = tile.current || photo.side_read;
    tile.ai_mask = tile.current ? pipeline.ai_mask_present : photo.ai_mask;
    tile.ai_shadow = tile.current ? pipeline.ai_shadow_present : photo.ai_shadow;
    // The pipeline's request state belongs to the current photo, so another tile never shows a
    // running mask.
    tile.mask_running = tile.current && pipeline.ai_mask_state == 2;
    // A preview made or applied in this session first, then the side file's.
    const auto cached = pipeline.thumbnail_previews.find(thumbnail_key(photo.photo_path));
    // With neither a cached nor a stored preview, the tile's preview keeps its default value.
    if (cached != pipeline.thumbnail_previews.end())
        tile.preview = cached->second;
    else if (!photo.preview.isNull())
        tile.preview = photo.preview;
    return tile;
}

QBrush window_thumbnail_source::preview_backdrop() const
{
    return views::backdrop_brush(editing.background(), grid_brush(viewing));
}

bool window_thumbnail_source::shows_shadows() const
{
    return pipeline.can_generate_shadow_masks();
}
}  // namespace vel
