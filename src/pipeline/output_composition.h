// The output composition: the composite (the photo with the working mask as
// alpha) made into the image that is saved (FreeImage-backed, with the
// photo's colour profile) or shown in the output view (Qt-backed, no
// profile). One set of steps serves both kinds; pixel passes run
// band-parallel.
#pragma once

#include <QRect>
#include <QRectF>
#include <QString>

#include "src/kinds/background_kind.h"
#include "src/pipeline/output_controls.h"
#include "src/pipeline/pipeline_types.h"

namespace vel
{
// What the composition reads besides the composite.
struct output_context
{
    output_controls controls;
    background_kind background_type = background_kind::transparent;
    QRect rect_border;                  // the subject's bounding box, photo pixels
    QRectF crop_rect;                   // the shrink rectangle, photo pixels
    int mask_shift_x = 0;
    int mask_shift_y = 0;
    int background_blur = 0;            // blur radius of the background
    int input_width = 0;                // width of the photo
    QSize background_size;              // size of the working background
    const photo_image* profile_source = nullptr;       // its profile goes with the saved image
    const photo_image* background_loaded = nullptr;    // the background as loaded
};

// image with its content moved by (dx, dy); uncovered pixels take the
// background kind's fill. (0, 0) gives a copy with the tags.
template <typename T>
T center_image(const T& image, int dx, int dy, background_kind kind);

// image inside a border of border pixels on every side, in the background
// kind's border fill.
template <typename T>
T add_border(const T& image, int border, background_kind kind, bool fill_transparent_with_white);

// The plain background kinds: out becomes the output, name may get the
// suffix that names the background.
template <typename T>
void save_without_background(const output_context& context, T& out, QString& name, const view_image& composite);

// The image background: out becomes the composite placed over the loaded
// background, name may get "_" and the background's base name. Without a
// loaded background the output is the composite over transparency.
template <typename T>
void save_with_background(const output_context& context, T& out, QString& name, const view_image& composite);

// The base name of a background path: without folders and without the last
// extension.
QString background_base_name(const QString& path);

// What the composition appends to the output name for the background kind:
// the kind's name part, or "_" and the background's base name for the image;
// nothing while the controls do not append the background name.
QString background_name_part(const output_controls& controls, background_kind kind);
}  // namespace vel
