// How the main view's positions become photo pixels, and the tool it works
// with, as the editing state holds it.
#pragma once

#include <QPointF>

#include "src/pipeline/mask_tool.h"

namespace vel
{
class view_host;
}  // namespace vel
class zev_graphics_view;

namespace views
{
// The composite view over a loaded background: the scene is in background
// pixels and shows the composed image scaled by the item's scale.
bool shows_image_background(const vel::view_host& w);
// Background pixels per composed-image pixel there (1 elsewhere).
double background_ratio(const vel::view_host& w);
// A scene point in pixels of the working photo, for every mask tool alike:
// in the composite over a background the item's committed shift, the ratio
// and the item's scale are undone; elsewhere the scene is in photo pixels.
QPointF photo_position(const vel::view_host& w, QPointF scene);
// Where a point in photo pixels lies in the scene (photo_position undone).
QPointF scene_position(const vel::view_host& w, QPointF photo);
// Scene pixels per photo pixel: the ratio times the item's scale in the
// composite over a background, 1 elsewhere.
double scene_per_photo(const vel::view_host& w);
// Half the scene width of 40 view pixels, in photo pixels, truncated: the
// brush core is 20 view pixels at any zoom.
int core_radius(const zev_graphics_view& view, const vel::view_host& w);
// The smoothness field's number of pixels (0 without the field).
float brush_smoothness(const vel::view_host& w);
// The tool the editing state holds, and whether it is a brush (the black,
// the white or the eraser) or a polygon.
vel::mask_tool checked_tool(const vel::view_host& w);
bool brush_tool_active(const vel::view_host& w);
bool polygon_tool_active(const vel::view_host& w);
// One of the five mask tools (the brushes, the eraser, the polygons).
bool mask_tool_active(const vel::view_host& w);
// The brush plane value of the checked tool: 255 white, 127 eraser, else 0.
unsigned char brush_value(const vel::view_host& w);
}  // namespace views
