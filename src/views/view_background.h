// What the navigator and the external view paint under the scene's items so
// that they look like the main view: the main view's checkerboard, white or
// black behind the area the items cover.
#pragma once

#include <QBrush>

class QGraphicsView;
class zev_graphics_view;

namespace views
{
// The brush for the main view's background_mode: 0 the checkerboard texture,
// 1 white, 2 black, 3 the image background (image_mode_brush: the texture in
// the navigator, none in the external view, whose composite shows the image).
QBrush background_brush(const zev_graphics_view& main_view, bool texture_for_image_mode);
// Fills the viewport area that the scene's items cover, its right and bottom
// edges 2 pixels in, without pen; nothing while the view's scene rectangle is
// narrower than 2.
void paint_items_background(QGraphicsView& view, const QBrush& brush);
}  // namespace views
