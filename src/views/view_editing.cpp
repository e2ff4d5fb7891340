// The main view's mouse handlers: brush strokes and polygon vertices on the
// mask, the crop rectangle's edges, the rotation and alignment tools, the
// photo's shift over an image background, and panning. Every edit is turned
// into a quick region update while the mouse moves and one full-quality
// update at the release.
#include "src/views/zev_graphics_view.h"

#include <cmath>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QMouseEvent>

#include "src/pipeline/mask_pipeline.h"
#include "src/views/scene_image.h"
#include "src/views/view_geometry.h"
#include "src/views/tool_controls.h"
#include "src/views/view_host.h"
#include "src/views/view_rules.h"
#include "src/views/zev_graphics_view_external.h"
#include "toolkit/core/number_text.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/keyboard_state.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"

namespace
{
constexpr double editing_pi = 3.14159265358979323846;

QPoint event_position(const QMouseEvent* e)
{
    return QPoint(views::round_half_away(e->localPos().x()), views::round_half_away(e->localPos().y()));
}

QPointF rounded(QPointF p)
{
    return QPointF(views::round_half_away(p.x()), views::round_half_away(p.y()));
}

// The photo pixels a segment from start to end of outer radius touches.
QRect segment_region(QPointF start, QPointF end, float radius)
{
    // Built from two corners that both belong to it, so it holds at least one pixel even at radius
    // 0: an end at (100, 50) with radius 10 gives columns 90 to 110 and rows 40 to 60. United with
    // the square at the start it also covers the strip between them. The region is not cut to the
    // photo here.
    const QRect at_end(QPoint(static_cast<int>(end.x() - radius), static_cast<int>(end.y() - radius)),
                       QPoint(static_cast<int>(end.x() + radius), static_cast<int>(end.y() + radius)));
    const QRect at_start(static_cast<int>(start.x() - radius), static_cast<int>(start.y() - radius),
                         static_cast<int>(2 * radius), static_cast<int>(2 * radius));
    return at_end.united(at_start);
}

// The brush plane at the photo's size, neutral where it is new.
bool prepare_brush_plane(vel::view_host& w)
{
    vel::mask_pipeline& pipeline = w.working_pipeline();
    const QSize photo = pipeline.image_input_rotated.size();
    if (photo.isEmpty())
        return false;
    pipeline.document.size_brush_plane(photo);
    return true;
}
}  // namespace

// ---- press ----

void zev_graphics_view::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::OtherFocusReason);
    // Set before anything else is tried: the press helpers below read the position from here, not
    // from the event.
    last_mouse_pos = event_position(e);
    vel::view_host* w = host;
    if (w == nullptr)
    {
        QGraphicsView::mousePressEvent(e);
        return;
    }
    // A press taken by the polygon handling goes no further: it paints nothing and reaches neither
    // the crop nor the scene.
    if (w->handle_polygon_press(last_mouse_pos, e->button()))
        return;
    {
        // What the press adds or paints is composed as the document
        // announces it, once the scene had the press.
        const vel::photo_document::one_change pressed(w->working_pipeline().document);
        if (w->current_view_mode() != vel::view_mode::output)
        {
            press_adds_vertex(e, *w);
            // While pan_active is set a left drag moves the view, see move_pans(), so the press
            // must leave no paint.
            if (!pan_active)
                press_paints(e, *w);
        }
        QGraphicsView::mousePressEvent(e);
    }
    press_grabs_crop(e, *w);
}

bool zev_graphics_view::press_adds_vertex(QMouseEvent* e, vel::view_host& w)
{
    if (!views::polygon_tool_active(w) || e->button() != Qt::LeftButton)
        return false;
    const QSize photo = w.working_pipeline().image_input_rotated.size();
    const QPointF at = views::photo_position(w, mapToScene(last_mouse_pos));
    // Vertices are kept as fractions of the photo's size: a click at 300 of 1200 pixels is 0.25.
    const vel::polygon_point relative(static_cast<float>(at.x() / photo.width()),
                                      static_cast<float>(at.y() / photo.height()));
    w.working_pipeline().document.add_polygon_vertex(
        relative, w.working_pipeline().editing.mask_tool() == vel::mask_tool::white_polygon, photo);
    update_pending = true;
    return true;
}

bool zev_graphics_view::press_paints(QMouseEvent* e, vel::view_host& w)
{
    if (!views::brush_tool_active(w) || !(e->buttons() & Qt::LeftButton) || !prepare_brush_plane(w))
        return false;
    const QPointF end_scene = mapToScene(last_mouse_pos);
    const int core = views::core_radius(*this, w);
    // The soft rim lies outside the core: a core of 10 with smoothness 30 makes radius 40 and core
    // ratio 0.25. At radius 0 the ratio is set to 1, which avoids a division by zero.
    const float radius = views::brush_smoothness(w) + core;
    const float core_ratio = radius > 0 ? core / radius : 1.0f;
    QPointF end = rounded(views::photo_position(w, end_scene));
    const Qt::KeyboardModifiers held = zev::keyboard_modifiers();
    QPointF start = end;
    QPointF previous;
    const QPointF last_end = current_stroke_end();
    // Shift draws a straight line on from where the last stroke ended, and that stroke's start
    // goes along as the point before. Without an earlier stroke the end is null, as is a point at
    // exactly (0, 0), and the stroke is a dot under the pointer.
    if ((held & Qt::ShiftModifier) && !last_end.isNull())
    {
        start = last_end;
        previous = current_stroke_start();
    }
    // Comes after the Shift case, because the angle is measured from the start chosen there.
    if (held & Qt::ControlModifier)
        end = views::snap_to_15_degrees(start, end);
    const QPointF from = rounded(start);
    const QPointF before = rounded(previous);
    {
        // The inner block ends the painting before the stroke is remembered. stroke_radius and
        // stroke_core_ratio still belong to the stroke before this one while it is drawn, so
        // remember_stroke() has to come afterwards.
        vel::photo_document::brush_painting paint(w.working_pipeline().document, segment_region(start, end, radius),
                                                  vel::plane_change::settled);
        paint.plane().draw_stroke(static_cast<int>(from.x()), static_cast<int>(from.y()), static_cast<int>(end.x()),
                                  static_cast<int>(end.y()), zev::pixel_w{{views::brush_value(w)}}, radius,
                                  core_ratio, static_cast<int>(before.x()), static_cast<int>(before.y()),
                                  stroke_radius, stroke_core_ratio);
    }
    // Also keeps press_grabs_crop(), which runs later in the same press, from taking a crop edge.
    stroke_active = true;
    remember_stroke(w, start, end, radius, core_ratio);
    update_pending = true;
    viewport()->update();
    return true;
}

void zev_graphics_view::press_grabs_crop(QMouseEvent* e, vel::view_host& w)
{
    const bool left_held = e->buttons() & Qt::LeftButton;
    if (!stroke_active && !(zev::keyboard_modifiers() & Qt::ControlModifier) && crop_editable(w))
    {
        const views::crop_bands bands(w.working_pipeline().document.crop().translated(-w.display_offset()),
                                      transform().m11());
        const QPointF at = rounded(mapToScene(last_mouse_pos));
        if (left_held)
        {
            views::crop_edges held{crop_drag_left, crop_drag_right, crop_drag_top, crop_drag_bottom};
            views::grab_crop_edges(bands, at, false, held);
            crop_drag_left = held.left;
            crop_drag_right = held.right;
            crop_drag_top = held.top;
            crop_drag_bottom = held.bottom;
        }
        else
        {
            hover_crop_cursor(w, last_mouse_pos);
        }
    }
    // Edges stay held only while the left button is down and the crop is switched on; any other
    // press drops those left from an earlier drag.
    if (!(left_held && w.working_pipeline().editing.edits().shrink_mask))
        crop_drag_left = crop_drag_right = crop_drag_top = crop_drag_bottom = false;
}

// ---- move ----

void zev_graphics_view::mouseMoveEvent(QMouseEvent* e)
{
    vel::view_host* w = host;
    const QPoint position = event_position(e);
    if (w == nullptr)
    {
        QGraphicsView::mouseMoveEvent(e);
        last_mouse_pos = position;
        return;
    }
    // Cleared on each move and set again by move_drags_vertex() or move_paints(). The crop test
    // below therefore sees only a polygon drag of this very move, not a brush stroke from the last
    // one.
    stroke_active = false;
    bool cursor_set = false;
    // Rotation is tried first: a move that turns the photo drags no vertex or crop edge, shifts
    // nothing and paints nothing. Panning with the middle button remains possible.
    const bool rotated = move_rotates(e, *w);
    cursor_set = rotated;
    if (!rotated)
    {
        move_changes_smoothness(e, *w);
        move_drags_vertex(e, *w);
        if (views::polygon_tool_active(*w) && w->current_view_mode() != vel::view_mode::output)
        {
            setCursor(Qt::CrossCursor);
            cursor_set = true;
        }
    }
    bool cropped = false;
    if (!rotated && !stroke_active && !(zev::keyboard_modifiers() & Qt::ControlModifier) && crop_editable(*w))
    {
        cropped = move_drags_crop(e, *w);
        if (!cropped && !(e->buttons() & Qt::LeftButton))
            hover_crop_cursor(*w, position);
        // hover_crop_cursor() may just have set a resize cursor. Counting it as set keeps the
        // fallback further down from putting the arrow back.
        cursor_set = cursor_set || cropped || cursor().shape() != Qt::ArrowCursor;
    }
    if (!cropped && !rotated && move_shifts_photo(e, *w))
    {
        // This path leaves early, so the position is stored here as well; otherwise the next move
        // would count the same travel again.
        last_mouse_pos = position;
        return;
    }
    bool panned = false;
    if (!cropped)
        panned = move_pans(e, *w, rotated);
    {
        // What the move paints is composed as the document announces it,
        // once the scene had the move; a vertex dragged was composed whole
        // as it went.
        const vel::photo_document::one_change moved(w->working_pipeline().document);
        if (!cropped && !panned && !rotated)
            move_paints(e, *w);
        if (!cursor_set && !panned)
        {
            if (pan_active)
                setCursor((e->buttons() & Qt::LeftButton) ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
            else
                setCursor(Qt::ArrowCursor);
        }
        QGraphicsView::mouseMoveEvent(e);
    }
    viewport()->update();
    // Stored last, as the helpers above measure their travel from the previous position.
    last_mouse_pos = position;
}

bool zev_graphics_view::move_rotates(QMouseEvent* e, vel::view_host& w)
{
    if (views::checked_tool(w) != vel::mask_tool::rotation)
        return false;
    stroke_active = false;
    if (!(e->buttons() & Qt::LeftButton) || w.current_view_mode() == vel::view_mode::output)
        return false;
    const QPoint centre(width() / 2, height() / 2);
    const QPoint now = event_position(e);
    // Degrees from straight down, growing counterclockwise on the screen, as y points down:
    // directly below the centre is 0, directly right of it is 90. A pointer going from the right
    // to below turns clockwise, and last minus now adds 90 - 0 = 90 degrees to the rotation.
    const auto angle_of = [&centre](QPoint p) {
        return static_cast<float>(std::atan2(double(p.x() - centre.x()), double(p.y() - centre.y())) * 180 /
                                  editing_pi);
    };
    w.tools().set_rotation_degrees(w.tools().rotation_degrees() + (angle_of(last_mouse_pos) - angle_of(now)));
    setCursor(Qt::SizeAllCursor);
    return true;
}

void zev_graphics_view::move_changes_smoothness(QMouseEvent* e, vel::view_host& w)
{
    if (e->buttons() == Qt::NoButton || !(zev::keyboard_modifiers() & Qt::AltModifier) ||
        !views::brush_tool_active(w) || w.current_view_mode() == vel::view_mode::output)
        return;
    // Moving up raises the smoothness, 5 per pixel: from y 103 to y 100 asks for +15.
    w.tools().nudge_brush_smoothness((last_mouse_pos.y() - event_position(e).y()) * 5);
}

bool zev_graphics_view::move_drags_vertex(QMouseEvent* e, vel::view_host& w)
{
    if (!w.tools().polygon_tools_built() || w.current_view_mode() == vel::view_mode::output)
        return false;
    if (!(e->buttons() & Qt::LeftButton) || !views::polygon_tool_active(w))
        return false;
    // Set even when no vertex is selected, so that the move counts as polygon work and
    // mouseMoveEvent() leaves the crop alone.
    stroke_active = true;
    const vel::vertex_index selected = w.working_pipeline().document.polygons().selected_vertex();
    if (selected.is_none())
        return false;
    const QSize photo = w.working_pipeline().image_input_rotated.size();
    const QPointF at = views::photo_position(w, mapToScene(event_position(e)));
    const vel::polygon_point relative(static_cast<float>(at.x() / photo.width()),
                                      static_cast<float>(at.y() / photo.height()));
    // Composed in fast mode as the document announces the move.
    return w.working_pipeline().document.move_polygon_vertex(selected, relative);
}

bool zev_graphics_view::move_paints(QMouseEvent* e, vel::view_host& w)
{
    // Ctrl is left out so that a line snapped at the press is not continued freehand by the moves
    // after it. prepare_brush_plane() stands last, so the plane is sized only when a stroke will
    // be drawn.
    if (!(e->buttons() & Qt::LeftButton) || (zev::keyboard_modifiers() & Qt::ControlModifier) ||
        views::checked_tool(w) == vel::mask_tool::rotation || w.current_view_mode() == vel::view_mode::output ||
        !views::brush_tool_active(w) || !prepare_brush_plane(w))
        return false;
    // Each move draws one segment from the end of the last, so the line stays joined however far
    // apart the mouse events are.
    const QPointF start = rounded(current_stroke_end());
    const QPointF previous = rounded(current_stroke_start());
    const QPointF end = rounded(views::photo_position(w, mapToScene(event_position(e))));
    const int core = views::core_radius(*this, w);
    const float radius = views::brush_smoothness(w) + core;
    const float core_ratio = radius > 0 ? core / radius : 1.0f;
    // A stroke that has no end on this photo starts where the pointer is.
    const QPointF from = start.isNull() ? end : start;
    {
        // The press paints as settled, the moves as dragging; update_pending, set below, has the
        // release follow with update_images().
        vel::photo_document::brush_painting paint(w.working_pipeline().document, segment_region(from, end, radius),
                                                  vel::plane_change::dragging);
        paint.plane().draw_stroke(static_cast<int>(from.x()), static_cast<int>(from.y()), static_cast<int>(end.x()),
                                  static_cast<int>(end.y()), zev::pixel_w{{views::brush_value(w)}}, radius,
                                  core_ratio, static_cast<int>(previous.x()), static_cast<int>(previous.y()),
                                  stroke_radius, stroke_core_ratio);
    }
    remember_stroke(w, from, end, radius, core_ratio);
    stroke_active = true;
    update_pending = true;
    return true;
}

bool zev_graphics_view::crop_editable(vel::view_host& w) const
{
    if (!w.working_pipeline().editing.edits().shrink_mask || views::mask_tool_active(w))
        return false;
    if (w.current_view_mode() == vel::view_mode::background || w.current_view_mode() == vel::view_mode::output)
        return false;
    // Over a loaded image background the scene is in background pixels, not the photo's, and a
    // drag there shifts the photo, see move_shifts_photo(), so the crop cannot be taken.
    return !(w.current_view_mode() == vel::view_mode::composite && vel::is_image_background(w.working_pipeline().editing.background()) &&
             !w.working_pipeline().image_background.empty());
}

void zev_graphics_view::hover_crop_cursor(vel::view_host& w, QPoint position)
{
    const views::crop_bands bands(w.working_pipeline().document.crop().translated(-w.display_offset()),
                                  transform().m11());
    const QPointF at = rounded(mapToScene(position));
    views::crop_edges under;
    // The single edges are asked only for a point inside the band around the crop. Near a corner
    // two of them can hold at once.
    if (bands.in_band(at))
    {
        under.right = bands.in_right(at);
        under.left = bands.in_left(at);
        under.top = bands.in_top(at);
        under.bottom = bands.in_bottom(at);
    }
    setCursor(views::crop_cursor(under));
}

bool zev_graphics_view::move_drags_crop(QMouseEvent* e, vel::view_host& w)
{
    views::crop_edges held{crop_drag_left, crop_drag_right, crop_drag_top, crop_drag_bottom};
    const QPoint position = event_position(e);
    if (e->buttons() & Qt::LeftButton)
    {
        const views::crop_bands bands(w.working_pipeline().document.crop().translated(-w.display_offset()),
                                      transform().m11());
        views::grab_crop_edges(bands, rounded(mapToScene(position)), true, held);
        crop_drag_left = held.left;
        crop_drag_right = held.right;
        crop_drag_top = held.top;
        crop_drag_bottom = held.bottom;
    }
    if (!held.any())
        return false;
    const QSize photo = w.working_pipeline().image_input_rotated.size();
    const QPointF scene = mapToScene(position);
    const QPoint offset = w.display_offset();
    // The pointer is first kept on the photo, in scene coordinates, and only then moved by the
    // offset into document coordinates: 1200 pixels of width allow 0 to 1199. The inner maximum
    // matters for an empty photo, where the upper bound would be -1 and std::clamp needs it not to
    // be below the lower.
    const QPointF p(std::clamp(scene.x(), 0.0, std::max(0.0, photo.width() - 1.0)) + offset.x(),
                    std::clamp(scene.y(), 0.0, std::max(0.0, photo.height() - 1.0)) + offset.y());
    const bool ticked = w.working_pipeline().editing.edits().crop_aspect_kept;
    const double numerator = w.working_pipeline().editing.edits().crop_aspect_numerator;
    const double denominator = w.working_pipeline().editing.edits().crop_aspect_denominator;
    vel::mask_pipeline& pipeline = w.working_pipeline();
    // Composed as the document announces the crop, once the view holds it.
    const vel::photo_document::one_change drawn(pipeline.document);
    pipeline.document.draw_crop(views::drag_crop(pipeline.document.crop(), p, held,
                                                 views::make_crop_ratio(ticked, numerator, denominator), photo));
    setCursor(views::crop_cursor(held));
    // Read back from the document, so the host gets the crop as the document kept it, while the
    // change is still held open by drawn.
    w.set_user_crop(pipeline.document.crop());
    return true;
}

bool zev_graphics_view::move_shifts_photo(QMouseEvent* e, vel::view_host& w)
{
    if (w.current_view_mode() != vel::view_mode::composite || !vel::is_image_background(w.working_pipeline().editing.background()) ||
        w.working_pipeline().image_background.empty())
        return false;
    const Qt::MouseButtons buttons = e->buttons();
    const Qt::KeyboardModifiers held = zev::keyboard_modifiers();
    if (!((buttons & Qt::RightButton) || ((held & Qt::ControlModifier) && (buttons & Qt::LeftButton))))
        return false;
    const QPoint travel = last_mouse_pos - event_position(e);
    // Viewport pixels become background pixels: 10 pixels of travel at zoom 0.5 are 20 in the
    // background. Shift makes that a tenth, 2, for fine placement.
    const auto zoom = static_cast<float>(transform().m11());
    float fx = travel.x() / zoom;
    float fy = travel.y() / zoom;
    if (held & Qt::ShiftModifier)
    {
        fx /= 10;
        fy /= 10;
    }
    const int sx = views::shift_step(fx);
    const int sy = views::shift_step(fy);
    vel::editing_state& editing = w.working_pipeline().editing;
    // travel is last minus now, so it is subtracted: a pointer going right has negative travel and
    // increases the shift. The commit has to follow, because scene_image paints the committed
    // shift and not the one in the editing state.
    editing.set_photo_shift(editing.photo_shift() - QPoint(sx, sy));
    w.commit_image_shift();
    if (scene_image* item = w.photo_item(false))
    {
        editing.show_photo_shift();
        item->update();
    }
    if (zev_graphics_view_external* external = w.external_view())
    {
        external->viewport()->update();
        external->fit_to_scene();
    }
    w.window_widget()->update();
    w.save_settings();
    return true;
}

bool zev_graphics_view::move_pans(QMouseEvent* e, vel::view_host& w, bool rotated)
{
    const Qt::MouseButtons buttons = e->buttons();
    bool pans = (buttons & Qt::MiddleButton) || (pan_active && (buttons & Qt::LeftButton));
    // A plain left drag pans too, provided that no mask tool is active and the move did not
    // rotate. The caller has already ruled out a crop drag and a shift of the photo.
    if (!pans && (buttons & Qt::LeftButton) && !rotated && !views::mask_tool_active(w))
        pans = true;
    if (!pans)
        return false;
    setCursor(Qt::ClosedHandCursor);
    centre_on_offset(last_mouse_pos - event_position(e));
    return true;
}

// ---- release ----

void zev_graphics_view::mouseReleaseEvent(QMouseEvent* e)
{
    vel::view_host* w = host;
    if (w != nullptr)
    {
        release_aligns(e, *w);
        if (update_pending)
        {
            // Cleared before the update, so one edit gets one update, and a release without an
            // edit gets none.
            update_pending = false;
            w->update_images(false);
        }
    }
    QGraphicsView::mouseReleaseEvent(e);
    viewport()->update();
    crop_drag_left = crop_drag_right = crop_drag_top = crop_drag_bottom = false;
}

void zev_graphics_view::release_aligns(QMouseEvent* e, vel::view_host& w)
{
    if (views::checked_tool(w) != vel::mask_tool::alignment || e->button() != Qt::LeftButton ||
        w.current_view_mode() == vel::view_mode::output)
        return;
    const QPointF at = mapToScene(event_position(e));
    QPointF& start = w.alignment_anchor();
    // Two releases make a line: the first stores its point in the host's anchor, the second sets
    // the rotation and clears the anchor. An anchor at (0, 0) means that none is set.
    if (std::abs(start.x()) <= 1e-12 && std::abs(start.y()) <= 1e-12)
    {
        start = at;
        return;
    }
    const auto line_angle = static_cast<float>(std::atan2(start.y() - at.y(), start.x() - at.x()) * 180 / editing_pi);
    // The line was drawn on the photo as already rotated, so the current rotation is taken off
    // before folding. For a level line drawn from left to right at rotation 0, line_angle is 180
    // and 180 - 0 - 90 = 90 goes into fold_to_quarter(). The result replaces the rotation; it is
    // not added to it.
    const float correction = views::fold_to_quarter(line_angle - w.tools().rotation_degrees() - 90);
    w.tools().set_rotation_degrees(correction);
    start = QPointF();
}
