/*
 * Applies an edit plane to the working mask in place. The polygon and stain entries only decide
 * whether and where to merge; both then go through merge_offset_plane, which checks the planes,
 * cuts the region and hands bands of rows to the row kernel.
 */
#include "src/pipeline/mask_merge.h"

#include "src/pipeline/mask_kernels.h"
#include "toolkit/image/image_threaded_process.h"

namespace vel
{
namespace
{
bool same_planes(zev::image_access_w8 a, zev::image_access_w8 b)
{
    return a.data != nullptr && b.data != nullptr && a.width > 0 && a.height > 0 && a.width == b.width &&
           a.height == b.height;
}
}  // namespace

void merge_offset_plane(zev::image_access_w8 mask, zev::image_access_w8 offsets, QRect region)
{
    if (!same_planes(mask, offsets))
        return;
    // The cut keeps the row pointers below inside both planes, which have the same size by now.
    const QRect area = region.normalized().intersected(QRect(0, 0, mask.width, mask.height));
    if (area.isEmpty())
        return;
    zev::image_threaded_process<zev::image_simple<1>>(area, [mask, offsets](QRect band) {
        const int64_t count = band.width();
        for (int y = band.top(); y <= band.bottom(); ++y)
            mask_kernels::merge_offset_row(&mask.row(y)[band.left()][0], &offsets.row(y)[band.left()][0], count);
    });
}

void merge_polygon_plane(QRect region, zev::image_access_w8 polygons, zev::image_access_w8 mask)
{
    // QRect's right and bottom are inclusive, so a region one pixel wide (right equal to left) is
    // refused too, as is a null QRect, whose right is -1.
    if (region.left() < 0 || region.top() < 0 || region.right() <= region.left() || region.bottom() <= region.top())
        return;
    merge_offset_plane(mask, polygons, QRect(0, 0, mask.width, mask.height));
}

void merge_stain_plane(QRect region, zev::image_access_w8 stains, zev::image_access_w8 mask)
{
    if (mask.width <= 2 || mask.height <= 2)
        return;
    merge_offset_plane(mask, stains, region);
}
}  // namespace vel
