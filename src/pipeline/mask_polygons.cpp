/*
 * Edits the list of mask polygons and keeps two selections beside it, one polygon and one vertex,
 * both held by index. Erasing shifts those indices, so each deletion also repairs or clears the
 * selection. Vertices placed or moved go through clamped_point, while whole polygons are stored as
 * given and polygon_pixel limits their coordinates when they are read.
 */
#include "src/pipeline/mask_polygons.h"

#include <algorithm>
#include <cmath>

namespace vel
{
namespace
{
float in_editing_range(float fraction)
{
    // The comparison is false for a NaN, which therefore takes the low end; 1.7 comes back as 1.5.
    return fraction >= polygon_coordinate_min ? std::min(fraction, polygon_coordinate_max) : polygon_coordinate_min;
}
}  // namespace

polygon_point clamped_point(polygon_point point)
{
    return {in_editing_range(point.first), in_editing_range(point.second)};
}

int polygon_pixel(float fraction, int size)
{
    // The product is rounded to float before it is truncated: 0.7 of 10 gives 7, where a product
    // in double would give 6.
    return static_cast<int>(std::trunc(double(in_editing_range(fraction) * float(size))));
}

void mask_polygon_set::replace(polygon_list polygons)
{
    list = std::move(polygons);
    clear_selection();
}

int mask_polygon_set::append_polygon(mask_polygon polygon)
{
    list.push_back(std::move(polygon));
    return static_cast<int>(list.size()) - 1;
}

bool mask_polygon_set::move_vertex(vertex_index vertex, polygon_point point)
{
    if (!contains(vertex))
        return false;
    list[vertex.polygon].points[vertex.vertex] = clamped_point(point);
    return true;
}

vertex_index mask_polygon_set::add_vertex(polygon_point point, bool white)
{
    if (polygon_selection < 0 || list.empty())
        polygon_selection = append_polygon(mask_polygon{{}, white});
    // Taken only after append_polygon, whose push_back may move the polygons and leave an earlier
    // reference dangling.
    auto& points = list[polygon_selection].points;
    int at = static_cast<int>(points.size());
    // A vertex selected in another polygon gives no position here, so the new one goes to the end.
    if (vertex_selection.polygon == polygon_selection && contains(vertex_selection))
        at = vertex_selection.vertex + 1;
    points.insert(points.begin() + at, clamped_point(point));
    vertex_selection = {polygon_selection, at};
    return vertex_selection;
}

bool mask_polygon_set::delete_vertex(vertex_index vertex)
{
    if (!contains(vertex))
        return false;
    auto& points = list[vertex.polygon].points;
    points.erase(points.begin() + vertex.vertex);
    if (points.empty())
    {
        list.erase(list.begin() + vertex.polygon);
        clear_selection();
        return true;
    }
    polygon_selection = vertex.polygon;
    const int previous = vertex.vertex > 0 ? vertex.vertex - 1 : static_cast<int>(points.size()) - 1;
    vertex_selection = {vertex.polygon, previous};
    return true;
}

bool mask_polygon_set::delete_selected_vertex()
{
    // select_polygon leaves the vertex selection alone, so the two can name different polygons;
    // nothing is deleted then.
    if (polygon_selection < 0 || vertex_selection.polygon != polygon_selection || !contains(vertex_selection))
        return false;
    auto& points = list[polygon_selection].points;
    points.erase(points.begin() + vertex_selection.vertex);
    if (points.empty())
        clear_selection();
    else if (vertex_selection.vertex >= static_cast<int>(points.size()))
        vertex_selection.vertex = static_cast<int>(points.size()) - 1;
    return true;
}

void mask_polygon_set::select_polygon(int polygon)
{
    polygon_selection = polygon >= 0 && polygon < static_cast<int>(list.size()) ? polygon : -1;
}

void mask_polygon_set::select_vertex(vertex_index vertex)
{
    vertex_selection = contains(vertex) ? vertex : vertex_index{};
}

void mask_polygon_set::clear_selection()
{
    polygon_selection = -1;
    vertex_selection = {};
}

bool mask_polygon_set::contains(vertex_index vertex) const
{
    // is_none comes first so that no negative index reaches the list.
    return !vertex.is_none() && vertex.polygon < static_cast<int>(list.size()) &&
           vertex.vertex < static_cast<int>(list[vertex.polygon].points.size());
}
}  // namespace vel
