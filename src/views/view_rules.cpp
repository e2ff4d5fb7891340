/*
 * Computes the numbers behind the view's wheel, brush, alignment, photo shift, polygon and crop
 * tools from plain arguments, keeping no state between calls. The crop tool uses several functions
 * in sequence: crop_bands turns the rectangle and zoom into grab strips, grab_crop_edges records
 * in the caller's crop_edges which sides the pointer took, crop_cursor picks a cursor from them,
 * and drag_crop moves those sides. drag_crop then works freely or at a fixed ratio, depending on
 * the active flag that make_crop_ratio sets.
 */
#include "src/views/view_rules.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace views
{
namespace
{
constexpr double rule_pi = 3.14159265358979323846;
// No side of the crop rectangle gets shorter than this (photo pixels).
constexpr double crop_minimum = 5;
}  // namespace

float wheel_photo_scale(float scale, float factor, bool fine)
{
    // With a factor of 1.2 a scale of 1 becomes 1.1, or 1.005 when fine is set.
    const float next = fine ? scale * (1 + (factor - 1) / 40) : scale * (1 + (factor - 1) * 0.5f);
    return std::clamp(next, minimum_photo_scale, maximum_photo_scale);
}

QString zoom_text(float percent)
{
    const double whole = std::trunc(percent);
    // The truncated value picks the decimals: 42.7 gets one and 250 none. The field width of 4
    // then pads 250 with one leading space.
    const int decimals = whole <= 9 ? 2 : whole <= 99 ? 1 : 0;
    return QStringLiteral("%1%").arg(static_cast<double>(percent), 4, 'f', decimals);
}

int round_half_away(double value)
{
    return static_cast<int>(std::round(value));
}

QPointF snap_to_15_degrees(QPointF start, QPointF end)
{
    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    // The arguments are dx, dy rather than the usual dy, dx, so the angle is measured from the y
    // axis. That is why x uses the sine and y the cosine below; swapping only one of them would
    // mirror the result. From (0, 0) to (10, 9) the angle is about 48 degrees, the step 3, the
    // length about 13.45, and the result (10, 10).
    const double angle = std::atan2(dx, dy) * 180 / rule_pi;
    const int step = round_half_away(angle / 15);
    const auto length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    const double turned = (15.0 * step / 180) * rule_pi;
    return QPointF(round_half_away(start.x() + std::sin(turned) * length),
                   round_half_away(start.y() + std::cos(turned) * length));
}

float fold_to_quarter(float angle)
{
    float a = angle;
    // Brings the angle into one turn first, since the quarter tests below expect 0 to 360; -10
    // becomes 350.
    if (a < 0 || a >= 360)
    {
        a = std::fmod(a, 360.0f);
        if (a < 0)
            a += 360;
    }
    // Each range includes its lower bound and excludes its upper one, so 45 becomes -45 and ends
    // as +45. Angles from 315 up are not folded here; the wrap below handles them.
    if (a >= 45 && a < 135)
        a -= 90;
    else if (a >= 135 && a < 225)
        a -= 180;
    else if (a >= 225 && a < 315)
        a -= 270;
    float b;
    if (a > -360 && a <= 0)
    {
        b = -a;
    }
    else
    {
        // Negates within one turn, and the step after it brings values above 180 back below zero.
        // An angle of 100 was folded to 10, becomes 350 here and ends as -10; 350 becomes 10 and
        // stays so.
        b = std::fmod(-a, 360.0f);
        if (b < 0)
            b += 360;
    }
    if (b > 180)
        b -= 360;
    return b;
}

int shift_step(float travel)
{
    // The cast drops the fraction towards zero, so 2.7 gives 2 and -2.7 gives -2. The tests for a
    // tenth matter only when nothing whole is left: 0.3 gives 1 and -0.05 gives 0.
    const auto whole = static_cast<int>(travel);
    if (whole != 0)
        return whole;
    if (travel > 0.1)
        return 1;
    if (travel < -0.1)
        return -1;
    return 0;
}

QLineF shorten_line(float x1, float y1, float x2, float y2, edge_end start, edge_end end)
{
    const auto radius = [](edge_end at) { return at == edge_end::selected_vertex ? 11.0 : 7.0; };
    // Both ends move along this one direction, so the line keeps its slope. From a selected vertex
    // at (0, 0) to a plain one at (100, 0) it runs from x 11 to x 93.
    const double angle = std::atan2(y2 - y1, x2 - x1);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    double sx = x1;
    double sy = y1;
    double ex = x2;
    double ey = y2;
    if (start != edge_end::open)
    {
        const double d = radius(start);
        sx += c * d;
        sy += s * d;
    }
    if (end != edge_end::open)
    {
        const double d = radius(end);
        ex -= c * d;
        ey -= s * d;
    }
    return QLineF(sx, sy, ex, ey);
}

// Dividing by the zoom keeps the bands equally wide on screen: at zoom 2, t is 5 scene units,
// which is 10 screen pixels to either side of the edge. The zoom must not be zero.
crop_bands::crop_bands(QRectF crop_rect, double zoom) : crop(crop_rect), t(10.0 / zoom) {}

bool crop_bands::in_band(QPointF p) const
{
    const QRectF outer(crop.x() - t, crop.y() - t, crop.width() + 2 * t, crop.height() + 2 * t);
    const QRectF inner(crop.x() + t, crop.y() + t, crop.width() - 2 * t, crop.height() - 2 * t);
    return outer.contains(p) && !inner.contains(p);
}

bool crop_bands::in_right(QPointF p) const
{
    // The strip reaches t beyond both ends of the side, so near a corner it overlaps the top or
    // bottom strip. This overlap lets one press take two edges.
    return QRectF(crop.x() + crop.width() - t, crop.y() - t, 2 * t, crop.height() + 2 * t).contains(p);
}

bool crop_bands::in_left(QPointF p) const
{
    return QRectF(crop.x() - t, crop.y() - t, 2 * t, crop.height() + 2 * t).contains(p);
}

bool crop_bands::in_top(QPointF p) const
{
    return QRectF(crop.x() - t, crop.y() - t, crop.width() + 2 * t, 2 * t).contains(p);
}

bool crop_bands::in_bottom(QPointF p) const
{
    return QRectF(crop.x() - t, crop.y() + crop.height() - t, crop.width() + 2 * t, 2 * t).contains(p);
}

void grab_crop_edges(const crop_bands& bands, QPointF p, bool moving, crop_edges& held)
{
    if (!bands.in_band(p))
        return;
    // On a press the sides are tried unless one is held already. During a move a held top or
    // bottom also blocks them, while a held side does not block top and bottom further down. The
    // test is made before anything is set, so a move that starts with nothing held can still take
    // a corner.
    const bool try_sides = moving ? !held.any() : !(held.left || held.right);
    if (try_sides)
    {
        if (bands.in_right(p))
            held.right = true;
        else if (bands.in_left(p))
            held.left = true;
    }
    if (!(held.top || held.bottom))
    {
        if (bands.in_top(p))
            held.top = true;
        else if (bands.in_bottom(p))
            held.bottom = true;
    }
}

Qt::CursorShape crop_cursor(const crop_edges& edges)
{
    // Corners come before single edges, because a held corner would also pass the single-edge
    // tests.
    if ((edges.top && edges.right) || (edges.bottom && edges.left))
        return Qt::SizeBDiagCursor;
    if ((edges.top && edges.left) || (edges.bottom && edges.right))
        return Qt::SizeFDiagCursor;
    if (edges.top || edges.bottom)
        return Qt::SizeVerCursor;
    if (edges.left || edges.right)
        return Qt::SizeHorCursor;
    return Qt::ArrowCursor;
}

crop_ratio make_crop_ratio(bool ticked, double numerator, double denominator)
{
    crop_ratio ratio;
    // Infinity passes the tests above 0, so finiteness is checked separately. The numbers are
    // stored even when the ratio is inactive, so active has to be read before dividing by them.
    ratio.active = ticked && numerator > 0 && denominator > 0 && std::isfinite(numerator) &&
                   std::isfinite(denominator);
    ratio.width = numerator;
    ratio.height = denominator;
    return ratio;
}

namespace
{
// The rectangle as its four edges while a drag works on it.
struct edges_of
{
    double x, y, w, h;

    double right() const { return x + w; }
    double bottom() const { return y + h; }
};

QRectF free_drag(edges_of r, QPointF p, const crop_edges& held, QSize photo)
{
    if (held.right)
        r.w = std::max(r.x + crop_minimum, p.x()) - r.x;
    else if (held.left)
    {
        // The fixed edge is saved before x changes, since right() is computed from x and w. With x
        // 10, width 100 and the pointer at 108, x stops at 105 and the width at 5.
        const double right = r.right();
        r.x = std::min(right - crop_minimum, p.x());
        r.w = right - r.x;
    }
    if (held.bottom)
        r.h = std::max(r.y + crop_minimum, p.y()) - r.y;
    else if (held.top)
    {
        const double bottom = r.bottom();
        r.y = std::min(bottom - crop_minimum, p.y());
        r.h = bottom - r.y;
    }
    // Inside the photo, as far as the photo is large enough.
    const double pw = photo.width();
    const double ph = photo.height();
    // Size is cut before position because the position's upper limit depends on it. The inner max
    // keeps that limit from falling below 0, as std::clamp needs ordered bounds.
    r.w = std::min(r.w, pw);
    r.h = std::min(r.h, ph);
    r.x = std::clamp(r.x, 0.0, std::max(0.0, pw - r.w));
    r.y = std::clamp(r.y, 0.0, std::max(0.0, ph - r.h));
    return QRectF(r.x, r.y, r.w, r.h);
}

QRectF ratio_drag(edges_of r, QPointF p, const crop_edges& held, const crop_ratio& ratio, QSize photo)
{
    const double rw = ratio.width;
    const double rh = ratio.height;
    const double pw = photo.width();
    const double ph = photo.height();
    // The smallest width and height at which both sides reach the minimum.
    const double min_w = std::max(crop_minimum, crop_minimum * rw / rh);
    // At 16:9 the smallest rectangle is about 8.89 by 5, at 1:2 it is 5 by 10.
    const double min_h = min_w * rh / rw;
    const bool corner = (held.left || held.right) && (held.top || held.bottom);
    if (!corner)
    {
        if (held.right)
        {
            // The dragged width leads and the height follows from the ratio, growing downwards
            // from the unchanged top; if it passes the photo's bottom, the rectangle slides up.
            r.w = std::max(std::clamp(p.x(), r.x, std::max(r.x, pw)) - r.x, min_w);
            r.h = r.w * rh / rw;
            if (r.y + r.h > ph)
                r.y = ph - r.h;
        }
        else if (held.left)
        {
            const double right = r.right();
            r.x = std::min(p.x(), right - min_w);
            r.w = right - r.x;
            r.h = r.w * rh / rw;
            if (r.y + r.h > ph)
                r.y = ph - r.h;
        }
        else if (held.bottom)
        {
            r.h = std::max(std::clamp(p.y(), r.y, std::max(r.y, ph)) - r.y, min_h);
            r.w = r.h * rw / rh;
            if (r.x + r.w > pw)
                r.x = pw - r.w;
        }
        else if (held.top)
        {
            const double bottom = r.bottom();
            r.y = std::min(p.y(), bottom - min_h);
            r.h = bottom - r.y;
            r.w = r.h * rw / rh;
            if (r.x + r.w > pw)
                r.x = pw - r.w;
        }
    }
    else
    {
        // Both edges follow the pointer, then the side that is too long for
        // the ratio is shortened, the opposite corner staying in place.
        const QRectF free = free_drag(r, p, held, QSize(INT_MAX / 2, INT_MAX / 2));
        r = {free.x(), free.y(), free.width(), free.height()};
        const double right = r.right();
        const double bottom = r.bottom();
        const double ratio_width = r.h * rw / rh;
        // At 2:1 a free 100 by 30 allows a width of 60, so the width shrinks; a free 100 by 80
        // would need 160, so the height drops to 50 instead.
        if (ratio_width <= r.w)
            r.w = ratio_width;
        else
            r.h = r.w * rh / rw;
        if (r.w < min_w)
        {
            r.w = min_w;
            r.h = min_h;
        }
        if (held.left)
            r.x = right - r.w;
        if (held.top)
            r.y = bottom - r.h;
    }
    // Inside the photo.
    if (r.w > pw)
    {
        r.x = 0;
        r.w = pw;
        r.h = pw * rh / rw;
    }
    // Tested after the width, because that cut changes the height too. Cutting here only narrows
    // the rectangle further, so the width still fits.
    if (r.h > ph)
    {
        r.y = 0;
        r.h = ph;
        r.w = rw * ph / rh;
    }
    return QRectF(r.x, r.y, r.w, r.h);
}
}  // namespace

QRectF drag_crop(QRectF crop, QPointF p, const crop_edges& held, const crop_ratio& ratio, QSize photo)
{
    const edges_of r{crop.x(), crop.y(), crop.width(), crop.height()};
    // With no edge held the rectangle comes back untouched, without being limited to the photo.
    if (!held.any())
        return crop;
    if (ratio.active)
        return ratio_drag(r, p, held, ratio, photo);
    return free_drag(r, p, held, photo);
}
}  // namespace views
