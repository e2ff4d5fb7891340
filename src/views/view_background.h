// What the views paint under the scene's items: the main view's
// checkerboard, white or black behind the area the items cover (the navigator
// and the external view look like the main view).
#pragma once

#include <QBrush>

class QGraphicsView;
class QRect;
class scene_image;
class zev_graphics_view;

namespace views
{
// The brush for the main view's background_mode: 0 the checkerboard texture,
// 1 white, 2 black, 3 the image background (image_mode_brush: the texture in
// the navigator, none in the external view, whose composite shows the image).
QBrush background_brush(const zev_graphics_view& main_view, bool texture_for_image_mode);
// Fills the part of exposed (viewport pixels) that the scene's items cover,
// its right and bottom edges 2 pixels in, without pen, except where item (when
// given) paints opaque pixels over it; nothing while the view's scene
// rectangle is narrower than 2.
void paint_items_background(QGraphicsView& view, const QBrush& brush, const QRect& exposed,
                            const scene_image* item);
}  // namespace views
