// What the main view paints: the fill behind the image by the background
// mode, the scene, and over it at most one tool overlay in view pixels (the
// alignment line, the rotation grid, the brush circle with its straight-line
// preview, or the mask polygons). Every outline is drawn twice, a wide dark
// pen under a narrow light one, so that it shows on any image.
#include "src/views/zev_graphics_view.h"

#include <cmath>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGraphicsScene>
#include <QPainter>
#include <QPaintEvent>

#include "src/pipeline/mask_pipeline.h"
#include "src/views/scene_image.h"
#include "src/views/view_background.h"
#include "src/views/view_geometry.h"
#include "src/views/tool_controls.h"
#include "src/views/view_host.h"
#include "src/views/view_rules.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/keyboard_state.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/pointer_state.h"

namespace
{
constexpr double pi = 3.14159265358979323846;
const QColor dark(0, 0, 0);
const QColor light(240, 240, 240);
const QColor warning(240, 0, 0);
const QColor edge_dark(32, 32, 32);
const QColor vertex_dark(64, 64, 64);
const QColor vertex_light(255, 255, 255);
const QColor label_fill(0, 0, 0, 192);

// A cosmetic pen keeps its width in pixels under any painter transform, so a light pen of 2 over a
// dark one of 6 leaves 2 dark pixels on each side.
QPen pen(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen result(colour, width, style);
    result.setCosmetic(true);
    return result;
}

// Sizes the box from the painter's current font and sets it to the lower right of the point, clear
// of the pointer. The text has 5 pixels of margin on the left and 2 on the other sides. The
// painter's pen and brush are changed and not restored.
void draw_label(QPainter& painter, QPoint at, const QString& text)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(label_fill);
    painter.drawRoundedRect(QRectF(at.x() + 15, at.y() + 8, w + 7, h + 4), 5, 5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(light, 1));
    painter.drawText(QRectF(at.x() + 20, at.y() + 10, w, h), text);
}

QString degrees(double value)
{
    return QString::number(value, 'f', 2) + QChar(0x00B0);
}

// A QRect built from two corners includes both, so offsets of -20 and +19 give a box 40 pixels
// wide whose ellipse is centred on the point. Using +20 would make it 41 wide and off centre.
QRect circle_box(QPoint centre)
{
    return QRect(centre - QPoint(20, 20), centre + QPoint(19, 19));
}
}  // namespace

QString vel::smoothness_label_style()
{
    // Static, so the string is built once and not again on each repaint.
    static const QString style = QStringLiteral(
        "*{color:rgb(150,150,150);}QToolTip{color:rgb(150,150,150);border:1px solid "
        "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
    return style;
}

// The order of the calls is the stacking order. paint_overlays opens its own painter on the
// viewport, so it must run after the base class has finished with its painter: Qt allows only one
// active painter on a widget at a time.
void zev_graphics_view::paintEvent(QPaintEvent* e)
{
    paint_background(e->rect());
    QGraphicsView::paintEvent(e);
    paint_overlays();
}

void zev_graphics_view::paint_background(const QRect& exposed)
{
    const vel::view_host* w = host;
    // The fill is painted without a host too; the item passed is then null.
    views::paint_items_background(*this, views::background_brush(*this, true), exposed,
                                  w != nullptr ? w->photo_item(false) : nullptr);
}

// The tool branches are tried in turn, and each one before the polygons returns once it matches,
// which keeps the overlays exclusive. A new overlay has to do the same.
void zev_graphics_view::paint_overlays()
{
    vel::view_host* w = host;
    if (w == nullptr)
        return;
    // Comes before the test for the output mode, so the label is styled in that mode as well.
    w->tools().style_smoothness_label(vel::smoothness_label_style());
    if (w->current_view_mode() == vel::view_mode::output)
        return;

    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Asked of the X server (a round trip, which waits for whatever the
    // server is still doing) only by the tools that draw at the pointer.
    const auto pointer_now = [this] { return viewport()->mapFromGlobal(zev::cursor_position()); };
    const int core = views::core_radius(*this, *w);
    const float smoothness = views::brush_smoothness(*w);
    // The horizontal scale of the view's transform: view pixels per scene unit while the view is
    // not rotated.
    const double zoom = transform().m11();
    const int view_width = viewport()->width();
    const int view_height = viewport()->height();
    painter.setBrush(Qt::NoBrush);

    const vel::mask_tool tool = views::checked_tool(*w);
    if (tool == vel::mask_tool::alignment)
    {
        const QPoint pointer = pointer_now();
        const QPointF start = w->alignment_anchor();
        // A start counts as set when either coordinate differs from zero, so (0, 35) is a start
        // and (0, 0) is none.
        const bool has_start = std::abs(start.x()) > 1e-12 || std::abs(start.y()) > 1e-12;
        if (!has_start)
        {
            painter.setPen(pen(dark, 6));
            painter.drawEllipse(circle_box(pointer));
            // The circle turns red once the smoothness exceeds the core's diameter in photo
            // pixels: with a core radius of 10, a smoothness of 20 stays light and 25 is red.
            // Zooming in shrinks the core, so the same smoothness can turn red.
            painter.setPen(pen(2 * core - smoothness < 0 ? warning : light, 2));
            painter.drawEllipse(circle_box(pointer));
        }
        else
        {
            // The start is kept in scene coordinates and mapped at each paint, so it stays on the
            // same image point when the view scrolls or zooms.
            const QPoint anchor = mapFromScene(start);
            painter.setPen(pen(dark, 6));
            painter.drawEllipse(circle_box(anchor));
            painter.drawLine(pointer, anchor);
            painter.setPen(pen(light, 2));
            painter.drawEllipse(circle_box(anchor));
            painter.drawLine(pointer, anchor);
        }
        const QPointF at = mapToScene(pointer);
        // Taking off 90 makes a vertical line the zero: with the pointer straight above the start,
        // atan2 gives 90 and the angle is 0. Both points are in scene coordinates here.
        const auto angle =
            static_cast<float>(std::atan2(start.y() - at.y(), start.x() - at.x()) * 180 / pi) - 90;
        draw_label(painter, pointer, degrees(views::fold_to_quarter(angle)));
        return;
    }

    if (tool == vel::mask_tool::rotation)
    {
        const QPoint pointer = pointer_now();
        // The whole grid is drawn dark before any of it is drawn light, so no dark line cuts
        // through a light one where they cross.
        for (const auto& [colour, width] : {std::pair<QColor, int>{dark, 4}, {light, 2}})
        {
            painter.setPen(pen(colour, width));
            // The step is an integer division, so the remainder falls into the last cell: a width
            // of 1005 gives lines at 100 to 900 and a last cell of 105.
            for (int i = 1; i <= 9; ++i)
            {
                painter.drawLine(0, i * (view_height / 10), view_width, i * (view_height / 10));
                painter.drawLine(i * (view_width / 10), 0, i * (view_width / 10), view_height);
            }
        }
        const QPoint centre(view_width / 2, view_height / 2);
        painter.setPen(pen(dark, 12));
        painter.drawLine(pointer, centre);
        painter.setPen(pen(light, 4));
        painter.drawLine(pointer, centre);
        return;
    }

    if (vel::is_brush(tool))
    {
        const QPoint pointer = pointer_now();
        // The pointer is read globally and may lie outside the viewport. The circles appear only
        // when it is at least 2 pixels inside: for a width of 800, x from 2 to 797.
        if (QRect(QPoint(2, 2), QPoint(view_width - 3, view_height - 3)).contains(pointer))
        {
            // Scales the smoothness to view pixels: 5 at zoom 2 gives 10, so the outer light
            // circle has a radius of 30 around the core's 20.
            const double rim = smoothness * zoom;
            const struct
            {
                QColor colour;
                int width;
                double radius;
            } circles[] = {{dark, 1, 22 + rim}, {dark, 2, 22}, {light, 1, 20 + rim}, {light, 2, 20}};
            for (const auto& circle : circles)
            {
                painter.setPen(pen(circle.colour, circle.width));
                painter.drawEllipse(QPointF(pointer), circle.radius, circle.radius);
            }
        }
        const QPointF last_end = current_stroke_end();
        // The modifiers are asked only when there is a stroke to go on from.
        const Qt::KeyboardModifiers held = last_end.isNull() ? Qt::NoModifier : zev::keyboard_modifiers();
        if ((held & Qt::ShiftModifier) && !last_end.isNull())
        {
            // The end of the last stroke in scene units.
            QPointF origin(views::round_half_away(last_end.x()), views::round_half_away(last_end.y()));
            if (views::shows_image_background(*w))
            {
                // The stroke's end is in photo pixels, which differ from scene pixels over a
                // background. It is converted and then rounded again, since the scaling can leave
                // a fraction.
                const QPointF scene = views::scene_position(*w, origin);
                origin = QPointF(views::round_half_away(scene.x()), views::round_half_away(scene.y()));
            }
            const QPoint anchor = mapFromScene(origin);
            // The arguments are x before y, so the angle is measured from straight down: a pointer
            // below the anchor gives 0, one to its right gives 90. The snapping below therefore
            // takes sin for x and cos for y.
            double angle = std::atan2(double(pointer.x() - anchor.x()), double(pointer.y() - anchor.y())) * 180 / pi;
            QPoint end = pointer;
            if (held & Qt::ControlModifier)
            {
                // Snaps to the nearest multiple of 15 degrees and keeps the pointer's distance: 52
                // becomes 45, and with the anchor at x 200 and a length of 100 the end's x is 270.
                angle = 15.0 * views::round_half_away(angle / 15);
                const double length = std::hypot(pointer.x() - anchor.x(), pointer.y() - anchor.y());
                end = QPoint(static_cast<int>(anchor.x() + std::sin(angle * pi / 180) * length),
                             static_cast<int>(anchor.y() + std::cos(angle * pi / 180) * length));
            }
            // Both ends move by half a scene pixel, so the line starts from the middle of the
            // origin's pixel and not from its corner; at zoom 8 that is 4 view pixels.
            const QPoint line_end = mapFromScene(mapToScene(end) + QPointF(0.5, 0.5));
            const QPoint line_start = mapFromScene(origin + QPointF(0.5, 0.5));
            for (const auto& [colour, width] : {std::pair<QColor, int>{dark, 4}, {light, 2}})
            {
                QPen line = pen(colour, width);
                line.setCapStyle(Qt::RoundCap);
                painter.setPen(line);
                painter.drawLine(line_start, line_end);
            }
            // Turns the angle into a clockwise bearing from straight up: right is 90, down 180,
            // left 270. fmod keeps the sign of its first argument, so right first comes out as
            // -270 and needs the added 360.
            double shown = std::fmod(-angle - 180, 360.0);
            if (shown < 0)
                shown += 360;
            draw_label(painter, pointer, degrees(shown));
        }
        return;
    }

    if (views::polygon_tool_active(*w))
    {
        const QSize photo = w->working_pipeline().image_input_rotated.size();
        const vel::vertex_index selected = w->working_pipeline().document.polygons().selected_vertex();
        const vel::polygon_list& list = w->working_pipeline().document.polygons().polygons();
        // Vertices are stored as fractions of the rotated input's size: (0.5, 0.25) on a 4000 by
        // 3000 photo is photo pixel (2000, 750). mapFromScene then rounds to whole view pixels.
        const auto view_position = [&](const vel::polygon_point& v) {
            return QPointF(mapFromScene(views::scene_position(*w, QPointF(v.first * photo.width(), v.second * photo.height()))));
        };
        const auto draw_edge = [&painter](const QLineF& line, Qt::PenStyle style) {
            painter.setPen(pen(edge_dark, 4, style));
            painter.drawLine(line);
            painter.setPen(pen(light, 2, style));
            painter.drawLine(line);
        };
        for (int p = 0; p < static_cast<int>(list.size()); ++p)
        {
            const auto& points = list[p].points;
            const int n = static_cast<int>(points.size());
            const auto is_selected = [&](int v) { return selected == vel::vertex_index{p, v}; };
            // Two points are opposite corners of a rectangle. The other two take one coordinate
            // from each: (10, 20) and (50, 60) give (50, 20) and (10, 60). Those corners have no
            // vertex, so the sides end there as open.
            if (n == 2)
            {
                const QPointF a = view_position(points[0]);
                const QPointF b = view_position(points[1]);
                const QPointF corner_1(b.x(), a.y());
                const QPointF corner_2(a.x(), b.y());
                const views::edge_end at_a = views::vertex_end(is_selected(0));
                const views::edge_end at_b = views::vertex_end(is_selected(1));
                const views::edge_end open = views::edge_end::open;
                draw_edge(views::shorten_line(a.x(), a.y(), corner_1.x(), corner_1.y(), at_a, open), Qt::SolidLine);
                draw_edge(views::shorten_line(corner_1.x(), corner_1.y(), b.x(), b.y(), open, at_b), Qt::SolidLine);
                draw_edge(views::shorten_line(b.x(), b.y(), corner_2.x(), corner_2.y(), at_b, open), Qt::SolidLine);
                draw_edge(views::shorten_line(corner_2.x(), corner_2.y(), a.x(), a.y(), open, at_a), Qt::SolidLine);
            }
            else if (n >= 3)
            {
                for (int v = 0; v < n; ++v)
                {
                    // The modulo closes the outline: with four points, vertex 3 joins vertex 0.
                    const int next = (v + 1) % n;
                    const QPointF a = view_position(points[v]);
                    const QPointF b = view_position(points[next]);
                    // Only the edge leaving the selected vertex is dotted: with vertex 2 selected,
                    // 2 to 3 is dotted and 1 to 2 stays solid.
                    draw_edge(views::shorten_line(a.x(), a.y(), b.x(), b.y(), views::vertex_end(is_selected(v)),
                                                  views::vertex_end(is_selected(next))),
                              is_selected(v) ? Qt::DotLine : Qt::SolidLine);
                }
            }
        }
        // A second pass over the whole list puts the vertex circles above the edges of every
        // polygon, not just their own. A polygon with a single point has no edges and shows only
        // here.
        for (int p = 0; p < static_cast<int>(list.size()); ++p)
        {
            const auto& points = list[p].points;
            for (int v = 0; v < static_cast<int>(points.size()); ++v)
            {
                const int r = w->polygon_vertex_radius(selected == vel::vertex_index{p, v});
                const QPointF at = view_position(points[v]);
                painter.setPen(pen(vertex_dark, 2));
                // The dark ring lies just inside the light one: with pens 2 wide, it covers radii
                // r - 3 to r - 1 and the light one r - 1 to r + 1.
                painter.drawEllipse(at, r - 2, r - 2);
                painter.setPen(pen(vertex_light, 2));
                painter.drawEllipse(at, r, r);
            }
        }
    }
}
