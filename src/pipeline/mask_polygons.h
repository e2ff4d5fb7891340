// The mask polygons the user draws over the photo, and the selection among
// their vertices. Coordinates are fractions of the rotated photo's width and
// height. A polygon of one point is a bucket fill, of two an axis-parallel
// rectangle by two corners, of three or more a closed polygon.
//
// The selection is held by index and kept valid by every change made here:
// replacing the list clears it, deleting a vertex moves it to a neighbour.
#pragma once

#include <utility>
#include <vector>

namespace vel
{
using polygon_point = std::pair<float, float>;

struct mask_polygon
{
    std::vector<polygon_point> points;
    bool white = true;  // adds (255); false removes (0)

    // Exact comparison: the polygon plane is redrawn on any change.
    friend bool operator==(const mask_polygon& a, const mask_polygon& b)
    {
        return a.white == b.white && a.points == b.points;
    }
    friend bool operator!=(const mask_polygon& a, const mask_polygon& b) { return !(a == b); }
};

using polygon_list = std::vector<mask_polygon>;

// One vertex: polygon index and vertex index; -1, -1 is none.
struct vertex_index
{
    int polygon = -1;
    int vertex = -1;

    bool is_none() const { return polygon < 0 || vertex < 0; }
    friend bool operator==(vertex_index a, vertex_index b) { return a.polygon == b.polygon && a.vertex == b.vertex; }
    friend bool operator!=(vertex_index a, vertex_index b) { return !(a == b); }
};

// Editing ranges: brush files and views may place vertices off the photo, but
// no further than half the photo's size beyond its edges.
constexpr float polygon_coordinate_min = -0.5f;
constexpr float polygon_coordinate_max = 1.5f;

// A point brought into the editing range, a NaN to its low end.
polygon_point clamped_point(polygon_point point);

// The pixel column (or row) of a fraction of size: the fraction is first
// brought into the editing range (a NaN to its low end), then trunc(f x size).
int polygon_pixel(float fraction, int size);

class mask_polygon_set
{
public:
    const polygon_list& polygons() const { return list; }
    int selected_polygon() const { return polygon_selection; }
    vertex_index selected_vertex() const { return vertex_selection; }

    // A new list (a brush file loaded, a reset): the selection is cleared.
    void replace(polygon_list polygons);
    // The index of the new polygon.
    int append_polygon(mask_polygon polygon);
    // Moves an existing vertex (into the editing range); false when there is
    // no such vertex.
    bool move_vertex(vertex_index vertex, polygon_point point);
    // A vertex placed with a polygon tool (brought into the editing range):
    // into the selected polygon, or a new one of that colour when none is
    // selected; after its selected vertex, or at its end. The new vertex is
    // selected.
    vertex_index add_vertex(polygon_point point, bool white);
    // Deletes the vertex. When it was the polygon's last one the polygon goes
    // and the selection is cleared; otherwise the polygon is selected and the
    // selected vertex becomes the previous one (the last one when the first
    // was deleted). False when there is no such vertex.
    bool delete_vertex(vertex_index vertex);
    // The keyboard's deletion: the selected vertex of the selected polygon
    // goes, and the selection stays at its position (the new last vertex when
    // the last one went). An emptied polygon stays in the list, and nothing
    // is selected any more. False when nothing was deleted.
    bool delete_selected_vertex();

    // Selecting refuses indices outside the list (the selection is then none).
    void select_polygon(int polygon);
    void select_vertex(vertex_index vertex);
    void clear_selection();

    bool contains(vertex_index vertex) const;

private:
    polygon_list list;
    int polygon_selection = -1;
    vertex_index vertex_selection;
};
}  // namespace vel
