/*
 * Draws the mask polygons into their plane and records the list and photo size drawn, so that a
 * repeated call with the same input does no work. A redraw starts from an untouched plane and goes
 * in list order, so where shapes overlap the later one wins.
 */
#include "src/pipeline/polygon_raster.h"

#include <vector>

#include <QPoint>

#include "src/pipeline/mask_offset.h"

namespace vel
{
bool polygon_raster::update(const polygon_list& polygons, QSize photo,
                            zev::image_unified<zev::image_simple<1>>& plane, zev::image_access_w8 mask)
{
    const int width = photo.width();
    const int height = photo.height();
    if (!pending(polygons, photo, plane))
        return false;
    // Cleared before the drawing starts: a return halfway leaves it false, and pending then asks
    // for the drawing again.
    drawn_valid = false;
    if (polygons.empty())
    {
        plane = zev::image_unified<zev::image_simple<1>>();
        drawn.clear();
        drawn_size = photo;
        drawn_valid = true;
        return true;
    }
    if (plane.size() != photo)
    {
        // A plane that cannot be made leaves the polygons undrawn, and asked for again.
        plane = zev::image_unified<zev::image_simple<1>>(width, height);
        if (plane.size() != photo)
            return false;
    }
    plane.fill(zev::pixel_w{{plane_untouched}});

    for (const mask_polygon& polygon : polygons)
    {
        const unsigned char value = polygon.white ? 255 : 0;
        const auto& points = polygon.points;
        if (points.size() == 1)
        {
            const QPoint seed(polygon_pixel(points[0].first, width), polygon_pixel(points[0].second, height));
            // The flood reads the mask as earlier one-point polygons left it, so their order
            // changes the result.
            fill(mask, plane.impl.to_image_access_w8(), seed, value);
        }
        else if (points.size() == 2)
        {
            const int x0 = polygon_pixel(points[0].first, width);
            const int y0 = polygon_pixel(points[0].second, height);
            const int x1 = polygon_pixel(points[1].first, width);
            const int y1 = polygon_pixel(points[1].second, height);
            // The points are opposite corners in either order: (10, 20) and (30, 5) give (10, 20),
            // (30, 20), (30, 5), (10, 5).
            plane.fill_polygon({QPoint(x0, y0), QPoint(x1, y0), QPoint(x1, y1), QPoint(x0, y1)},
                               zev::pixel_w{{value}});
        }
        else if (points.size() >= 3)
        {
            std::vector<QPoint> corners;
            corners.reserve(points.size());
            for (const polygon_point& point : points)
                corners.emplace_back(polygon_pixel(point.first, width), polygon_pixel(point.second, height));
            plane.fill_polygon(corners, zev::pixel_w{{value}});
        }
    }
    drawn = polygons;
    drawn_size = photo;
    drawn_valid = true;
    return true;
}

bool polygon_raster::pending(const polygon_list& polygons, QSize photo,
                             const zev::image_unified<zev::image_simple<1>>& plane) const
{
    // The plane itself is checked too, so one emptied or resized elsewhere since the last drawing
    // is drawn anew.
    const bool plane_as_drawn = polygons.empty() ? plane.empty() : plane.size() == photo;
    return !(drawn_valid && drawn_size == photo && plane_as_drawn && polygons == drawn);
}
}  // namespace vel
