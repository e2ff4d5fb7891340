#include "src/pipeline/mask_polygons.h"

#include <algorithm>
#include <cmath>

namespace vel
{
int polygon_pixel(float fraction, int size)
{
    const float inside = fraction >= polygon_coordinate_min ? std::min(fraction, polygon_coordinate_max)
                                                            : polygon_coordinate_min;
    return static_cast<int>(std::trunc(double(inside * float(size))));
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

void mask_polygon_set::append_point(int polygon, polygon_point point)
{
    if (polygon >= 0 && polygon < static_cast<int>(list.size()))
        list[polygon].points.push_back(point);
}

bool mask_polygon_set::move_vertex(vertex_index vertex, polygon_point point)
{
    if (!contains(vertex))
        return false;
    list[vertex.polygon].points[vertex.vertex] = point;
    return true;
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
    return !vertex.is_none() && vertex.polygon < static_cast<int>(list.size()) &&
           vertex.vertex < static_cast<int>(list[vertex.polygon].points.size());
}
}  // namespace vel
