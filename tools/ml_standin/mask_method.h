// The stand-in service's masks, made by a simple deterministic classical
// method. The background is the colour that dominates the image border (the
// largest cluster of border colours, preferring one that the image's centre
// does not share), modelled as a gentle gradient over the image. Pixels far
// enough from it are the subject: every connected part of them at least a
// fiftieth the size of the largest (specks are dropped); holes in them are
// filled unless they show the background, and the edges are softened. It suits photos on a plain or gently graded background,
// also when the subject reaches the border or fills most of the frame.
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
