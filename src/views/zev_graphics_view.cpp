/*
 * Handles the main view's wheel, keyboard and checkerboard, and remembers the last brush segment.
 * A wheel event is offered in turn to the photo's scale, the brush smoothness and the view's zoom,
 * and the first that takes it ends the handling. Space switches pan_active on and its real release
 * switches it off. The stored segment carries the identity of its photo, so the stroke getters can
 * ignore it once another photo is loaded. The host may become null, so it is tested before use.
 */
#include "src/views/zev_graphics_view.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QWheelEvent>

#include "src/views/scene_image.h"
#include "src/views/view_geometry.h"
#include "src/views/view_rules.h"
#include "src/views/view_zoom_rules.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keys.h"
#include "src/views/tool_controls.h"
#include "src/views/view_host.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/keyboard_state.h"

namespace
{
// May return the caller's fallback by reference, so that object has to live as long as the result
// is used.
QSettings& settings_of(vel::view_host* w, QSettings& fallback)
{
    return w != nullptr ? w->settings_store() : fallback;
}

}  // namespace

zev_graphics_view::zev_graphics_view(QGraphicsScene* scene, vel::view_host* host)
    : QGraphicsView(scene), host(host)
{
    zev::load_art();
    background_texture = zev::art_image(QStringLiteral(":/gui/graphics_view/background.png"));
    setFocusPolicy(Qt::WheelFocus);
    setMouseTracking(true);
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    // The shortcut fires only while this view itself has the focus. It only switches panning on;
    // keyReleaseEvent switches it off.
    space->setContext(Qt::WidgetShortcut);
    connect(space, &QShortcut::activated, this, [this] { pan_active = true; });
    update_grid();
}

zev_graphics_view::~zev_graphics_view() = default;

void zev_graphics_view::update_grid()
{
    QSettings fallback;
    QSettings& settings = settings_of(host, fallback);
    const QRgb color_1 = vel::read_setting(settings, vel::setting::settings_grid_color_1);
    const QRgb color_2 = vel::read_setting(settings, vel::setting::settings_grid_color_2);
    const int size = vel::read_setting(settings, vel::setting::settings_grid_size);
    // A size of zero or less leaves a null image, as no tile can be built from it.
    if (size <= 0)
    {
        background_texture = QImage();
        return;
    }
    // One tile holds two by two squares, so repeating it continues the pattern. Size 8 gives a 16
    // by 16 tile with color_1 at the top left and bottom right.
    QImage tile(2 * size, 2 * size, QImage::Format_ARGB32);
    tile.fill(color_1);
    QPainter painter(&tile);
    painter.fillRect(size, 0, size, size, QColor::fromRgba(color_2));
    painter.fillRect(0, size, size, size, QColor::fromRgba(color_2));
    painter.end();
    // Premultiplied (opaque when both colours are) so that the fill copies or
    // blends the tile as it stands instead of converting it at every paint.
    const bool opaque = qAlpha(color_1) == 255 && qAlpha(color_2) == 255;
    background_texture = tile.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
}

QPointF zev_graphics_view::current_stroke_end() const
{
    const vel::view_host* w = host;
    // Path and load number must both match what remember_stroke stored, so the same path under
    // another load number reads as no stroke.
    if (w == nullptr || stroke_photo_path != w->working_pipeline().editing.loaded_photo_path() ||
        stroke_photo_load != w->photo_loads())
        return QPointF();
    return stroke_end;
}

QPointF zev_graphics_view::current_stroke_start() const
{
    // Validity is decided by the end alone, so both getters agree on whether there is a segment.
    if (current_stroke_end().isNull())
        return QPointF();
    return stroke_start;
}

void zev_graphics_view::remember_stroke(vel::view_host& w, QPointF start, QPointF end, float radius, float core_ratio)
{
    // These fields describe one segment and must change together; a new end with an old photo
    // identity would be discarded by current_stroke_end.
    stroke_start = start;
    stroke_end = end;
    stroke_radius = radius;
    stroke_core_ratio = core_ratio;
    stroke_photo_path = w.working_pipeline().editing.loaded_photo_path();
    stroke_photo_load = w.photo_loads();
}

void zev_graphics_view::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space)
        pan_active = true;
    QGraphicsView::keyPressEvent(e);
    viewport()->update();
}

void zev_graphics_view::keyReleaseEvent(QKeyEvent* e)
{
    // A held key can send repeated release events. Ignoring those marked as auto-repeat keeps
    // panning on until the key is really let go.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat())
        pan_active = false;
    QGraphicsView::keyReleaseEvent(e);
    viewport()->update();
}

void zev_graphics_view::centre_on_offset(QPoint offset)
{
    int x = width() / 2 + offset.x();
    int y = height() / 2 + offset.y();
    // width() includes the scroll bar while centerOn works on the viewport, whose centre lies a
    // little further left; zoom_at makes the same correction.
    if (verticalScrollBar()->isVisible())
        x -= 5;
    if (horizontalScrollBar()->isVisible())
        y -= 5;
    centerOn(mapToScene(QPoint(x, y)));
}

void zev_graphics_view::wheelEvent(QWheelEvent* e)
{
    setFocus(Qt::OtherFocusReason);
    vel::view_host* w = host;
    QSettings fallback;
    const int speed = vel::read_setting(settings_of(w, fallback), vel::setting::settings_mouse_wheel_speed);
    // Only the vertical delta counts; a purely horizontal turn gives a factor of 1.
    const float factor = views::wheel_factor(e->angleDelta().y(), speed);
    const Qt::KeyboardModifiers held = zev::keyboard_modifiers();
    const QPoint p(views::round_half_away(e->position().x()), views::round_half_away(e->position().y()));

    if (w != nullptr)
    {
        // The photo's scale over an image background.
        if (((e->buttons() & Qt::RightButton) || (held & Qt::ControlModifier)) &&
            w->current_view_mode() == vel::view_mode::composite && vel::is_image_background(w->working_pipeline().editing.background()))
        {
            if (w->photo_item(false) != nullptr)
            {
                vel::editing_state& editing = w->working_pipeline().editing;
                editing.set_photo_scale(views::wheel_photo_scale(editing.photo_scale(), factor, held & Qt::ShiftModifier));
            }
            // Returns even when there is no photo item, so this combination never zooms the view.
            // With Shift held as well, the scale moves in fine steps.
            return;
        }
        // The brush smoothness.
        if (views::brush_tool_active(*w) && (held & Qt::ShiftModifier) &&
            w->tools().nudge_brush_smoothness((factor - 1) * 100))
        {
            viewport()->update();
            return;
        }
    }

    // Zoom at the cursor: the scene point under it stays in place.
    views::zoom_at(*this, p, factor);
    // Clamping follows the scaling because the limits apply to the resulting zoom, and the
    // callback runs last so that it sees the final value.
    views::clamp_zoom(*this, w != nullptr ? views::minimum_zoom(*w, w->working_pipeline().editing.background()) : 0.001);
    // An empty std::function throws when called, so the callback is optional only through this
    // test.
    if (zoom_changed)
        zoom_changed();
}
