// The record of one image update: what to compute (region, view mode,
// overlay) and where from and to (the photo, the planes, the result). The
// pipeline reads it and writes through its pointers (the brush plane, which
// it only reads, it hands back remade); it owns none of them.
#pragma once

#include <functional>

#include <QRect>
#include <QRectF>

#include "src/pipeline/pipeline_types.h"
#include "src/pipeline/turned_ai_mask.h"
#include "src/pipeline/view_mode.h"
#include "toolkit/image/pixel.h"
#include "toolkit/image/sample_grid.h"

namespace vel
{
struct update_images_parameters
{
    // Area of the view image to recompute; the null rectangle (0, 0, -1, -1)
    // means the whole image.
    QRect region;
    // The photo pixels, 4 bytes per pixel, top row first.
    zev::image_access_argb32 image_input_rotated;
    turned_ai_mask* image_mask_rotated = nullptr;  // the AI mask in the photo's rotation
    plane* image_mask_stain = nullptr;      // stain plane, 127 untouched
    plane* image_mask_optimized = nullptr;  // the working mask, written by the pipeline
    const plane* image_mask_brush = nullptr;  // brush plane, 127 untouched
    // Takes the brush plane remade, untouched, at the size of the planes the
    // update composes, in place of one of another size.
    std::function<void(plane untouched)> remade_brush;
    plane* image_mask_polygons = nullptr;   // polygon plane, 127 untouched
    const plane* image_ai_shadow = nullptr; // null: no AI shadow
    view_image* image_result = nullptr;     // receives the view's pixels
    // For a composite into an image other than the pipeline's own: only the
    // photo pixels of the grid are composed, into an image of the grid's size
    // (pixels of the grid outside the photo stay transparent), as a shrunken
    // copy of the whole composite would read them.
    const zev::sample_grid* samples = nullptr;
    // The shrink-mask rectangle in photo pixels.
    QRectF crop;
    // Highlights may be painted into the mask and composite views.
    bool overlay = true;
    // 0 photo, 1 mask, 2 background, 3 composite, 4 output.
    vel::view_mode view_mode = vel::view_mode::photo;
};
}  // namespace vel
