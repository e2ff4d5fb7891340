// The arithmetic of the mask stages of an image update, apart from the images
// they act on.
#pragma once

#include <QRect>

namespace vel
{
// The update region within a width x height photo: the null rectangle
// (0, 0, -1, -1) is the whole photo; a rectangle that starts left of or above
// it keeps its size where it can, and the result is cut to the photo.
QRect normalized_update_region(QRect region, int width, int height);

// The box blurs that blur the working mask by radius blur: one pass of the
// full radius when it is 1 or fast mode is set, otherwise three of 0.4 x blur.
struct mask_blur_plan
{
    int passes = 0;
    int radius = 0;
};
mask_blur_plan plan_mask_blur(int blur, bool fast_mode);

// How far the transparent area of the working mask grows: the enlarge value,
// plus the blur when the blur goes inward ("In").
int mask_enlarge_radius(int enlarge, int blur, bool blur_inward);
}  // namespace vel
