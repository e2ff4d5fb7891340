// The stand-in service's masks, made by a simple deterministic classical
// method: the background colour is estimated from the image border, pixels far
// enough from it in colour are the subject, of which the largest connected
// part is kept with its holes filled, and the edge is softened.
#pragma once

#include <QImage>
#include <QRect>

namespace ml_standin
{
struct subject_mask
{
    QImage mask;        // Grayscale8 of the image's size: 0 background to 255 subject
    QRect subject_box;  // the subject's bounds (inclusive); null when no subject was found
};

subject_mask find_subject(const QImage& image);

// A soft shadow on the ground below the subject: Grayscale8 of the image's
// size, 0 where there is no shadow, up to 255 under the subject's base.
QImage shadow_below(const subject_mask& subject, QSize size);
}  // namespace ml_standin
