// The mask pipeline: the photo, the AI mask and shadow, the brush, stain and
// polygon planes, the background and the colour tables, and the operations
// that turn them into the working mask and the images of the view modes.
// Widget-free: it reads the control values from a snapshot (controls) taken
// on the GUI thread, and reaches the window only through pipeline_window.
//
//   vel::mask_pipeline pipeline(window);
//   std::unique_ptr<vel::update_images_parameters> params;  // empty: the default record
//   pipeline.update_images(params, false, window.snapshot());
//
// Operations of other concerns are defined in files of their own beside this
// one (the mask stages, the border search, the output composition, the AI
// requests) and act on the members below.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

#include "src/pipeline/output_composition.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/pipeline/pipeline_types.h"
#include "src/pipeline/pipeline_window.h"
#include "src/pipeline/tint_curve_set.h"
#include "src/pipeline/update_parameters.h"
#include "toolkit/image/pixel.h"

namespace zev
{
class timer;
}

namespace vel
{
namespace kernels
{
struct kernel_set;
}

class mask_pipeline
{
public:
    explicit mask_pipeline(pipeline_window& window);
    mask_pipeline(const mask_pipeline&) = delete;
    mask_pipeline& operator=(const mask_pipeline&) = delete;
    ~mask_pipeline();

    // ---- the image update (update_images.cpp) ----

    // The one entry for a new composition. An empty params asks for the
    // default record, which is built and stored in params (returns at once
    // while image_updates_deferred is set); a filled one is used as it is.
    // controls becomes the snapshot every stage and band reads. A plane that
    // cannot be allocated shows the out-of-memory report and keeps the
    // previous images.
    void update_images(std::unique_ptr<update_images_parameters>& params, bool fast_mode,
                       const pipeline_controls& controls);
    // The record of a plain update in view_mode: the whole image, this
    // pipeline's photo, planes, result and crop rectangle, overlay on, the AI
    // shadow when it holds more than one value.
    std::unique_ptr<update_images_parameters> default_parameters(int view_mode);

    // The two builds of the pipeline; update_images calls the one the
    // processor probe picks (zev::simd_use_avx2).
    void update_images_sse2(update_images_parameters& params, bool fast_mode);
    void update_images_avx2(update_images_parameters& params, bool fast_mode);

    // ---- tint curves (tint_curves.cpp) ----

    // Analyses image_background_loaded (histograms, dark and bright colours)
    // and rebuilds the curves.
    void update_lo_hi_colors();
    // Rebuilds tint_curves from the dark and bright colours and the tint value.
    void update_black_white_point_curves();

    // ---- stages supplied by the mask-geometry code (stage_hooks.cpp until it lands) ----

    // Finds and applies the automatic rotation.
    void rotation_correction();
    // Computes the working mask from the AI mask (the whole plane; the
    // region and the flag are accepted).
    void update_mask(QRect region, zev::image_access_argb32 input, zev::image_access_w8 mask_rotated,
                     zev::image_access_w8 mask_optimized, bool flag);
    // Rasterises the polygons into image_mask_polygons.
    void update_polygons();
    // Merges the polygon plane into the working mask (whole plane).
    void merge_polygon_mask(QRect region, plane& polygons, plane& mask_optimized);
    // Recomputes stain_plane.
    void remove_stains_new(QRect region);
    // Merges stain_plane into the working mask inside region.
    void merge_stain_mask(QRect region);
    // Finds the bounding box of the subject in the working mask.
    void border_shrink(bool fast_mode, bool forced);

    // ---- output composition (output_operations.cpp) ----

    // Composes image_output_preview from image_result for view mode 4.
    void update_output_preview();
    // The border width the Save panel asks for around subject.
    int output_parameters(QRect subject) const;
    // T is photo_image (the saved image, with the photo's profile) or
    // view_image (the preview). Background types 0 to 2:
    template <typename T>
    void save_without_background(T& out, QString& name, const view_image& composite) const;
    // Background type 3:
    template <typename T>
    void save_with_background(T& out, QString& name, const view_image& composite) const;
    template <typename T>
    T add_border(const T& image) const;
    template <typename T>
    T center_image(const T& image, int dx, int dy) const;
    // What the output steps read of this pipeline and its controls.
    output_context output_state() const;

    // ---- state ----

    pipeline_window& window;
    // The control values of the running operation.
    pipeline_controls controls;

    photo_image image_input;           // the photo
    photo_image image_input_rotated;   // the photo turned by the current rotation

    plane image_ai_mask_original;      // the AI mask as delivered
    plane image_mask_rotated;          // it, turned by the current rotation
    plane image_mask_optimized;        // the working mask, 0 transparent .. 255 opaque
    plane image_mask_brush;            // offset planes, 127 untouched
    plane image_mask_polygons;
    plane stain_plane;
    plane image_ai_shadow_original;    // the AI shadow

    view_image image_result;           // the image of the current view mode
    view_image image_result_external;  // its copy for the external view window
    view_image image_output_preview;   // the output view's image (view mode 4)

    photo_image image_background_loaded;   // the background as loaded
    photo_image image_background;          // colour-converted, blurred working copy
    view_image image_background_display;   // its QImage-backed copy for the views
    view_image image_background_external;  // its copy for the external view window
    bool background_dirty = true;          // set when a background is loaded or stepped to
    int last_background_blur = -999;       // blur value of the last background rebuild

    // Colour index (blue + 256 green + 65536 red) to the photo's colour
    // through its forward transform, alpha 255; empty: no conversion.
    std::vector<zev::pixel_argb> icc_profile_lut;
    // Colour index to the loaded lookup table's output; empty: none loaded.
    std::vector<zev::pixel_argb> lut_full;
    tint_curve_set tint_curves = tint_curve_set::identity();

    // Background statistics (tint_curves.cpp).
    std::array<std::array<float, 256>, 4> background_histograms{};  // red, green, blue, brightness
    float values_area_low = 0;
    float values_area_high = 0;
    zev::pixel_argb color_average_low{0};   // blue, green, red, 0
    zev::pixel_argb color_average_high{0};

    QRectF crop_rect;              // the shrink-mask rectangle in photo pixels
    int mask_shift_x = 0;          // shift of the AI mask against the photo
    int mask_shift_y = 0;
    bool image_updates_deferred = false;  // calls without a record return at once

    QString current_photo_path;
    std::map<QString, QImage> thumbnail_previews;  // per photo path without extension
    QString last_captured_thumbnail_key;

    QRect rect_border;             // the subject's bounding box; null until found

private:
    void run_pipeline(update_images_parameters& params, bool fast_mode, const kernels::kernel_set& kernels);
    void prepare_images(update_images_parameters& params);
    void run_views(update_images_parameters& params, bool fast_mode, const kernels::kernel_set& kernels,
                   zev::timer& timer);
    void update_background(zev::timer& timer);
    void keep_aspect_ratio(update_images_parameters& params);
    void update_thumbnail();
};
}  // namespace vel
