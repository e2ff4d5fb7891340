// Picking a polygon vertex with the mouse in the main view: a left (or any
// non-right) press on a vertex selects it, a right press deletes it.
#pragma once

#include <QPointF>
#include <QSize>
#include <Qt>

#include "src/pipeline/mask_polygons.h"

namespace vel
{
// Pick radii in screen pixels.
constexpr int pick_radius_selected = 11;  // the selected vertex
constexpr int pick_radius = 7;            // every other vertex

struct vertex_press
{
    QPointF at;  // press position in pixels of the working photo
    Qt::MouseButton button = Qt::LeftButton;
    double view_scale = 1.0;  // screen pixels per photo pixel
    QSize photo;  // the rotated photo: fractions times its size are pixels
};

enum class vertex_press_result
{
    missed,    // no vertex under the press
    selected,  // the vertex became the selected one
    deleted,   // the vertex was deleted (right button)
};

// The first vertex (in list order) within the radius, divided by the view
// scale, of the press in both directions gets the press; its polygon becomes
// the selected one. A view scale that is not above 0 counts as 1.
vertex_press_result press_vertex(mask_polygon_set& polygons, const vertex_press& press);
}  // namespace vel
