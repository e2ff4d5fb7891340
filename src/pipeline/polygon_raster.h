// Rasterising the mask polygons into the polygon plane (127 untouched, 255
// where white polygons add, 0 where black ones remove; empty while there is
// no polygon). The plane is redrawn only when the list or the photo size
// changed since the last drawing.
#pragma once

#include <QSize>

#include "src/pipeline/bucket_fill.h"
#include "src/pipeline/mask_polygons.h"
#include "toolkit/image/image_unified.h"

namespace vel
{
class polygon_raster
{
public:
    // With polygons, the plane is made photo-sized when it is not, filled
    // with 127, and gets the polygons in list order: a one-point polygon is a
    // bucket fill from its pixel (when on the photo) over the working mask,
    // which receives the fill too; two points fill the rectangle they span;
    // three or more the polygon (even-odd rule). Polygons and rectangles do
    // not touch the mask, so a later bucket fill does not see them. Without
    // polygons the plane is given back: an empty plane stands for one that
    // is 127 everywhere, and most photos never get a polygon. Returns false
    // when nothing changed and nothing was drawn.
    bool update(const polygon_list& polygons, QSize photo, zev::image_unified<zev::image_simple<1>>& plane,
                zev::image_access_w8 mask);

    // The next update draws whatever the list.
    void invalidate() { drawn_valid = false; }

    // Whether update would draw (the list or the photo size changed).
    bool pending(const polygon_list& polygons, QSize photo,
                 const zev::image_unified<zev::image_simple<1>>& plane) const;

private:
    polygon_list drawn;
    QSize drawn_size;
    bool drawn_valid = false;
    bucket_fill fill;
};
}  // namespace vel
