// What the views paint under the scene's items: the main view's
// checkerboard, white or black behind the area the items cover (the navigator
// and the external view look like the main view).
#pragma once

#include <QBrush>

#include "src/kinds/background_kind.h"

class QGraphicsView;
class QRect;
class scene_image;
class zev_graphics_view;

namespace views
{
// What shows behind a picture for a background kind: the kind's fill where it
// is opaque, else the checkerboard (behind transparency, and for the image,
// which covers it where it is shown).
QBrush backdrop_brush(vel::background_kind kind, const QBrush& checkerboard);
// The brush for the main view's painted background: its backdrop with the view's
// checkerboard texture; for the image background the texture where
// texture_for_image_mode (the navigator), else none (the external view, whose
// composite shows the image).
QBrush background_brush(const zev_graphics_view& main_view, bool texture_for_image_mode);
// Fills the part of exposed (viewport pixels) that the scene's items cover,
// its right and bottom edges 2 pixels in, without pen, except where item (when
// given) paints opaque pixels over it; nothing while the view's scene
// rectangle is narrower than 2.
void paint_items_background(QGraphicsView& view, const QBrush& brush, const QRect& exposed,
                            const scene_image* item);
}  // namespace views
