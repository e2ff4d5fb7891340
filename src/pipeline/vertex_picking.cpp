/*
 * Finds the polygon vertex under a mouse press and changes the polygon set accordingly. Vertices
 * are stored as fractions of the photo, so they are scaled to pixels before the comparison. The
 * search ends at the first hit, since deleting a vertex changes the list being walked.
 */
#include "src/pipeline/vertex_picking.h"

#include <cmath>

namespace vel
{
vertex_press_result press_vertex(mask_polygon_set& polygons, const vertex_press& press)
{
    // NaN and infinity also count as 1; an infinite scale would shrink the radius to 0 and nothing
    // could be hit.
    const double scale = press.view_scale > 0 && std::isfinite(press.view_scale) ? press.view_scale : 1.0;
    const double width = press.photo.width();
    const double height = press.photo.height();
    const polygon_list& list = polygons.polygons();
    for (int p = 0; p < static_cast<int>(list.size()); ++p)
    {
        const auto& points = list[p].points;
        for (int v = 0; v < static_cast<int>(points.size()); ++v)
        {
            const vertex_index vertex{p, v};
            // Dividing keeps the target the same size on screen: at scale 0.5 the radius 7 covers
            // 14 photo pixels.
            const double radius =
                (vertex == polygons.selected_vertex() ? pick_radius_selected : pick_radius) / scale;
            const bool hit = std::abs(points[v].first * width - press.at.x()) < radius &&
                             std::abs(points[v].second * height - press.at.y()) < radius;
            if (!hit)
                continue;
            polygons.select_polygon(p);
            if (press.button == Qt::RightButton)
            {
                polygons.delete_vertex(vertex);
                return vertex_press_result::deleted;
            }
            polygons.select_vertex(vertex);
            return vertex_press_result::selected;
        }
    }
    return vertex_press_result::missed;
}
}  // namespace vel
