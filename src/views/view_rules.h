// The arithmetic of the main view's tools, free of widgets (the wheel's zoom
// is in view_zoom_rules.h): the photo scale on the wheel, the zoom text, the 15-degree snap, the alignment fold,
// the photo-shift step, the crop bands and the crop drag rules.
#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

namespace views
{
// The photo's scale over an image background stays in this range; the photo
// panel's scale dial stores it, so the wheel stays within what it can restore.
constexpr float minimum_photo_scale = 0.001f;
constexpr float maximum_photo_scale = 100;

// The photo scale after one wheel step of factor: a twentieth of the normal
// step with fine set, clamped to the photo scale's range.
float wheel_photo_scale(float scale, float factor, bool fine);
// The zoom box's text for a zoom in percent: "9.99%", "10.0%", " 100%".
QString zoom_text(float percent);

// Rounds half away from zero.
int round_half_away(double value);

// The end of a brush segment from start towards end turned to the nearest
// multiple of 15 degrees, keeping its length (each coordinate rounded).
QPointF snap_to_15_degrees(QPointF start, QPointF end);

// An angle (degrees) brought to the smaller correction, in (-45, 45], that
// makes a line at that angle vertical or horizontal: the fold to the first
// quarter, then negated.
float fold_to_quarter(float angle);

// The whole pixels the photo moves for a pointer move of travel pixels
// (already divided by the zoom): truncated, but at least one once the pointer
// moved more than a tenth.
int shift_step(float travel);

// What stands at an end of a polygon's edge: nothing, or a vertex circle,
// the larger one for a selected vertex.
enum class edge_end
{
    open,
    vertex,
    selected_vertex,
};
inline edge_end vertex_end(bool selected)
{
    return selected ? edge_end::selected_vertex : edge_end::vertex;
}

// A line from (x1, y1) to (x2, y2) with an end that meets a vertex circle
// moved towards the other by the circle's radius (11 when selected, else 7).
QLineF shorten_line(float x1, float y1, float x2, float y2, edge_end start, edge_end end);

// The edges of the crop rectangle a drag holds.
struct crop_edges
{
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;

    bool any() const { return left || right || top || bottom; }
};

// The grab bands around the crop rectangle (scene position) at a zoom: half
// width 10 / zoom view pixels.
struct crop_bands
{
    crop_bands(QRectF crop, double zoom);

    bool in_band(QPointF p) const;  // inside the outer and not inside the inner rectangle
    bool in_right(QPointF p) const;
    bool in_left(QPointF p) const;
    bool in_top(QPointF p) const;
    bool in_bottom(QPointF p) const;

    QRectF crop;
    double t;
};

// What a press (or, with moving set, a move) with the left button in the
// bands grabs, given what is already held: right before left, top before
// bottom; while moving the left/right pair is tried only while nothing is held.
void grab_crop_edges(const crop_bands& bands, QPointF p, bool moving, crop_edges& held);

// The cursor for the edges under the pointer or held; Qt::ArrowCursor for none.
Qt::CursorShape crop_cursor(const crop_edges& edges);

// The aspect ratio of the crop rectangle: only while ticked and both numbers
// are above 0 (otherwise the rectangle is free).
struct crop_ratio
{
    bool active = false;
    double width = 0;
    double height = 0;
};
crop_ratio make_crop_ratio(bool ticked, double numerator, double denominator);

// crop after a drag of the held edges to p (photo pixels, already clamped to
// the photo and moved by the photo offset), kept inside the photo. Every side
// stays at least 5 pixels long.
QRectF drag_crop(QRectF crop, QPointF p, const crop_edges& held, const crop_ratio& ratio, QSize photo);
}  // namespace views
