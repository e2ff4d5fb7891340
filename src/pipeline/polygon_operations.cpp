// The mask polygons in the pipeline: drawing them into their plane, merging
// the polygon and stain planes, and picking vertices with the mouse.
#include "src/pipeline/mask_pipeline.h"

#include "src/pipeline/mask_merge.h"
#include "src/pipeline/vertex_picking.h"
#include "toolkit/core/timer.h"

namespace vel
{
namespace
{

uint64_t pixels_of(const plane& values)
{
    return uint64_t(values.width()) * uint64_t(values.height());
}
}  // namespace

void mask_pipeline::update_polygons()
{
    zev::timer timer(__PRETTY_FUNCTION__, true, pixels_of(image_mask_optimized));
    polygon_drawing.update(document.polygons().polygons(), image_input_rotated.size(), image_mask_polygons,
                           image_mask_optimized.impl.to_image_access_w8());
}

void mask_pipeline::merge_polygon_mask(QRect region, plane& polygon_plane, plane& mask_optimized)
{
    zev::timer timer(__PRETTY_FUNCTION__, true, pixels_of(mask_optimized));
    merge_polygon_plane(region, polygon_plane.impl.to_image_access_w8(), mask_optimized.impl.to_image_access_w8());
}

void mask_pipeline::merge_stain_mask(QRect region)
{
    zev::timer timer(__PRETTY_FUNCTION__, true, pixels_of(image_mask_optimized));
    merge_stain_plane(region, stain_plane.impl.to_image_access_w8(), image_mask_optimized.impl.to_image_access_w8());
}

bool mask_pipeline::handle_polygon_press(QPoint view_position, Qt::MouseButton button)
{
    if (shown_view_mode() == vel::view_mode::output)
        return false;
    const vertex_press press{window.main_view_to_photo(view_position), button, window.main_view_photo_scale(),
                             image_input_rotated.size()};
    // A vertex deleted is composed as the document announces it.
    return document.press_polygon_vertex(press) != vertex_press_result::missed;
}
}  // namespace vel
