/*
 * Presses on polygon vertices and edits of the polygon list are checked through the selection and
 * the points they leave behind. The press tests start from one sample set whose points are
 * fractions of the photo, while presses are given in scene pixels on a 100 x 100 photo, so
 * fraction 0.5 is pixel 50. The editing tests build their polygons vertex by vertex and rely on
 * add_vertex selecting what it adds, because the next call inserts or deletes at the selection.
 */
#include "src/pipeline/vertex_picking.h"

#include <gtest/gtest.h>

namespace
{
using vel::mask_polygon;
using vel::vertex_index;
using vel::vertex_press;
using vel::vertex_press_result;

// A 100 x 100 photo with a triangle and a one-point fill.
vel::mask_polygon_set sample()
{
    vel::mask_polygon_set set;
    set.replace({mask_polygon{{{0.1f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.5f}}, true},
                 mask_polygon{{{0.9f, 0.9f}}, false}});
    return set;
}

vertex_press press_at(double x, double y, Qt::MouseButton button = Qt::LeftButton, double scale = 1.0)
{
    return {QPointF(x, y), button, scale, QSize(100, 100)};
}

TEST(VertexPicking, TheSelectedVertexHasTheWiderRadius)
{
    // The press is off by the offset on both axes at once. At 3.4 that is about 4.8 pixels in a
    // straight line, more than the radius of 3.5, so a hit requires comparing each axis on its
    // own. An offset equal to the radius counts as a miss.
    struct row
    {
        double offset;  // scene pixels from the vertex, in both directions
        bool selected;  // the vertex is the selected one
        vertex_press_result expected;
    };
    // At view scale 2 the radii are 5.5 and 3.5 scene pixels.
    const row rows[] = {
        {3.4, false, vertex_press_result::selected}, {3.5, false, vertex_press_result::missed},
        {5.4, true, vertex_press_result::selected},  {5.5, true, vertex_press_result::missed},
    };
    for (const row& r : rows)
    {
        // A hit changes the selection, so each row needs its own set.
        auto set = sample();
        if (r.selected)
            set.select_vertex({0, 1});
        EXPECT_EQ(vel::press_vertex(set, press_at(50 + r.offset, 10 - r.offset, Qt::LeftButton, 2.0)), r.expected)
            << r.offset << (r.selected ? " selected" : "");
    }
}

TEST(VertexPicking, APressSelectsTheFirstVertexHit)
{
    auto set = sample();
    EXPECT_EQ(vel::press_vertex(set, press_at(50, 50)), vertex_press_result::selected);
    EXPECT_EQ(set.selected_polygon(), 0);
    EXPECT_EQ(set.selected_vertex(), (vertex_index{0, 2}));
    EXPECT_EQ(vel::press_vertex(set, press_at(30, 30)), vertex_press_result::missed);
    EXPECT_EQ(set.selected_vertex(), (vertex_index{0, 2})) << "a miss keeps the selection";
}

TEST(VertexPicking, ARightPressDeletesAndSelectsThePreviousVertex)
{
    struct row
    {
        QPointF at;
        vertex_index expected;
    };
    // Pressing (50, 10) removes vertex 1 and selects 0. Pressing (10, 10) removes vertex 0, which
    // has no predecessor, so the selection wraps to the last of the two that remain, index 1.
    for (const row& r : {row{{50, 10}, {0, 0}}, row{{10, 10}, {0, 1}}})
    {
        auto set = sample();
        EXPECT_EQ(vel::press_vertex(set, press_at(r.at.x(), r.at.y(), Qt::RightButton)),
                  vertex_press_result::deleted);
        EXPECT_EQ(set.polygons()[0].points.size(), 2u);
        EXPECT_EQ(set.selected_polygon(), 0);
        EXPECT_EQ(set.selected_vertex(), r.expected) << r.at.x();
    }
}

TEST(VertexPicking, DeletingTheLastVertexRemovesThePolygonAndTheSelection)
{
    auto set = sample();
    set.select_vertex({1, 0});
    EXPECT_EQ(vel::press_vertex(set, press_at(90, 90, Qt::RightButton)), vertex_press_result::deleted);
    // The one-point polygon goes with its point here, whereas delete_selected_vertex keeps an
    // emptied polygon.
    EXPECT_EQ(set.polygons().size(), 1u);
    EXPECT_EQ(set.selected_polygon(), -1);
    EXPECT_TRUE(set.selected_vertex().is_none());
}

TEST(VertexPicking, ReplacingTheListClearsTheSelection)
{
    auto set = sample();
    set.select_polygon(0);
    set.select_vertex({0, 2});
    set.replace({mask_polygon{{{0.5f, 0.5f}}, true}});
    EXPECT_EQ(set.selected_polygon(), -1);
    EXPECT_TRUE(set.selected_vertex().is_none());
    // Polygon 0 now has a single point, so index 2 is out of range and the call must leave nothing
    // selected.
    set.select_vertex({0, 2});
    EXPECT_TRUE(set.selected_vertex().is_none()) << "no such vertex";
}
}  // namespace

namespace
{
TEST(PolygonEditing, AddedVerticesGoAfterTheSelectedOne)
{
    vel::mask_polygon_set set;
    EXPECT_EQ(set.add_vertex({0.1f, 0.1f}, false), (vertex_index{0, 0})) << "a new polygon of the tool's colour";
    EXPECT_FALSE(set.polygons()[0].white);
    EXPECT_EQ(set.selected_polygon(), 0);
    set.add_vertex({0.2f, 0.2f}, true);
    set.add_vertex({0.3f, 0.3f}, true);
    set.select_vertex({0, 0});
    // x is clamped from 9 to 1.5 and y from -9 to -0.5. The new vertex takes index 1 and the two
    // after it move up.
    EXPECT_EQ(set.add_vertex({9.0f, -9.0f}, true), (vertex_index{0, 1}));
    const std::vector<vel::polygon_point> expected = {{0.1f, 0.1f}, {1.5f, -0.5f}, {0.2f, 0.2f}, {0.3f, 0.3f}};
    EXPECT_EQ(set.polygons()[0].points, expected) << "inserted after the selection, in the editing range";

    set.clear_selection();
    EXPECT_EQ(set.add_vertex({0.5f, 0.5f}, true), (vertex_index{1, 0})) << "nothing selected: a new polygon";
}

TEST(PolygonEditing, TheKeyboardDeletesTheSelectedVertex)
{
    vel::mask_polygon_set set;
    for (const float x : {0.1f, 0.2f, 0.3f})
        set.add_vertex({x, x}, true);
    EXPECT_EQ(set.selected_vertex(), (vertex_index{0, 2}));
    EXPECT_TRUE(set.delete_selected_vertex());
    EXPECT_EQ(set.selected_vertex(), (vertex_index{0, 1})) << "the last went: the new last";
    set.select_vertex({0, 0});
    EXPECT_TRUE(set.delete_selected_vertex());
    EXPECT_EQ(set.selected_vertex(), (vertex_index{0, 0})) << "the next one moved into the position";
    EXPECT_TRUE(set.delete_selected_vertex());
    EXPECT_EQ(set.polygons().size(), 1u) << "the emptied polygon stays";
    EXPECT_EQ(set.selected_polygon(), -1);
    EXPECT_FALSE(set.delete_selected_vertex()) << "nothing active any more";
}
}  // namespace
