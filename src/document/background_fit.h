// Where a photo sits in a background: centred, as large as fits.
#pragma once

#include <QSize>

namespace vel
{
struct photo_placement
{
    float scale = 1.0f;
    int shift_x = 0;
    int shift_y = 0;
};

// The photo's scale and the shift of both layers that centre the photo in
// the background along the axis that does not limit it.
photo_placement fit_photo_into(QSize photo, QSize background);
}  // namespace vel
