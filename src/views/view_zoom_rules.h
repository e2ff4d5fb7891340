// The wheel zoom shared by the main view and the external view: the factor
// of one wheel event, scaling about the point under the cursor, and the
// limits (the image's larger side never below 100 screen pixels, at most
// 10000 %).
#pragma once

#include <QPoint>

#include "src/kinds/background_kind.h"

namespace vel
{
class view_host;
}  // namespace vel
class QGraphicsView;

namespace views
{
// The largest zoom, 10000 %.
constexpr double maximum_zoom = 100.0;

// 1 + (angle delta / 600) x (speed / 100); above 10 it is 1.2, below 0.1 it
// is 0.8, so one event zooms by at most one step and never reverses.
float wheel_factor(int angle_delta_y, int speed);
// The setting "settings_mouse_wheel_speed" (default 100) as the factor of a delta.
float wheel_factor_from_settings(int angle_delta_y);

// The larger side of the image the window's view mode shows: the loaded
// background in mode 2; the larger of photo and background in mode 3 over an
// image background; the output preview in mode 4 when
// there is one; the working photo otherwise. 0 without a photo.
int zoom_reference_side(const vel::view_host& window, vel::background_kind background_mode);
// 100 / the reference side; 0.001 without a photo.
double minimum_zoom(const vel::view_host& window, vel::background_kind background_mode);

// Scales the view by factor keeping the scene point under position (view
// pixels) in place; the centre is corrected by 5 pixels for each visible
// scroll bar.
void zoom_at(QGraphicsView& view, QPoint position, float factor);
// A negative zoom resets the transform; below minimum or above 100 the zoom
// (m11 and m22) is set to that limit, the other elements kept.
void clamp_zoom(QGraphicsView& view, double minimum);
}  // namespace views
