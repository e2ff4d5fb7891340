/*
 * Turns a wheel event into a new view transform in three stages. wheel_factor converts the delta
 * to a factor, zoom_at scales the view around the cursor, and clamp_zoom then pulls the result
 * back into range. The lower limit comes from minimum_zoom, which depends on the image the window
 * currently shows, so callers ask for it again at each event.
 */
#include "src/views/view_zoom_rules.h"

#include <algorithm>

#include <QGraphicsView>
#include <QScrollBar>
#include <QSettings>

#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keys.h"
#include "src/views/view_host.h"

namespace views
{
namespace
{
int larger_side(int width, int height)
{
    return std::max(width, height);
}
}  // namespace

float wheel_factor(int angle_delta_y, int speed)
{
    // A delta of 120 at speed 100 gives 1.2, at speed 50 it gives 1.1, and -120 at speed 100 gives
    // 0.8. A delta of -600 would give 0 and collapse the view, so it falls back to 0.8.
    const float factor = static_cast<float>(1.0 + (angle_delta_y / 600.0) * (speed / 100.0));
    if (factor > 10.0f)
        return 1.2f;
    if (factor < 0.1f)
        return 0.8f;
    return factor;
}

float wheel_factor_from_settings(int angle_delta_y)
{
    const int speed = vel::read_setting(QSettings(), vel::setting::settings_mouse_wheel_speed);
    return wheel_factor(angle_delta_y, speed);
}

int zoom_reference_side(const vel::view_host& window, vel::background_kind background_mode)
{
    const auto& photo = window.working_pipeline().image_input_rotated;
    const auto& background = window.working_pipeline().image_background_loaded;
    const int photo_side = larger_side(photo.width(), photo.height());
    const int background_side = larger_side(background.width(), background.height());
    if (window.current_view_mode() == vel::view_mode::background)
        return background_side;
    if (window.current_view_mode() == vel::view_mode::composite && vel::is_image_background(background_mode) &&
        background.width() > 0)
        return std::max(photo_side, background_side);
    if (window.current_view_mode() == vel::view_mode::output && !window.working_pipeline().image_output_preview.empty())
        return larger_side(window.working_pipeline().image_output_preview.width(), window.working_pipeline().image_output_preview.height());
    return photo_side;
}

double minimum_zoom(const vel::view_host& window, vel::background_kind background_mode)
{
    if (window.working_pipeline().image_input_rotated.width() <= 0)
        return 0.001;
    const int side = zoom_reference_side(window, background_mode);
    // For a 4000 by 3000 photo this is 0.025. The side can be 0 even with a photo, when the
    // background is shown but has no size, hence the guard against dividing by zero.
    return side > 0 ? 100.0 / side : 0.001;
}

void zoom_at(QGraphicsView& view, QPoint position, float factor)
{
    const QPointF anchor = view.mapToScene(position);
    view.scale(factor, factor);
    // Shows where scaling has carried the anchor, which must be taken before the scale. If the
    // cursor is at x 200 and the anchor now at 260 in a view 800 wide, centring on x 460 moves the
    // content 60 pixels back.
    const QPoint moved = view.mapFromScene(anchor);
    QPoint centre(view.width() / 2 + moved.x() - position.x(), view.height() / 2 + moved.y() - position.y());
    if (view.verticalScrollBar()->isVisible())
        centre.rx() -= 5;
    if (view.horizontalScrollBar()->isVisible())
        centre.ry() -= 5;
    view.centerOn(view.mapToScene(centre));
}

void clamp_zoom(QGraphicsView& view, double minimum)
{
    const QTransform t = view.transform();
    // Only m11 is examined, and m22 is given the same value when a limit applies. A zoom already
    // in range leaves the transform untouched.
    if (t.m11() < 0)
    {
        view.setTransform(QTransform());
        return;
    }
    double zoom = t.m11();
    if (zoom < minimum)
        zoom = minimum;
    else if (zoom > maximum_zoom)
        zoom = maximum_zoom;
    else
        return;
    view.setTransform(QTransform(zoom, t.m12(), t.m13(), t.m21(), zoom, t.m23(), t.m31(), t.m32(), t.m33()));
}
}  // namespace views
