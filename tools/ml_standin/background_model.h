// The background of a photo as the stand-in sees it: the colour that
// dominates the image border, as a plane over the image (a gentle gradient),
// with the noise of the border pixels that belong to it.
#pragma once

#include <array>
#include <vector>

#include <QImage>

namespace ml_standin
{
struct background_model
{
    // Each channel is base + across * u + down * v, with u and v running from
    // -0.5 to 0.5 over the image's width and height.
    std::array<double, 3> base{};
    std::array<double, 3> across{};
    std::array<double, 3> down{};
    // The 90th percentile of the distance of the background's border pixels from the model.
    double noise = 0;

    std::array<double, 3> colour_at(int x, int y, int width, int height) const;
};

// The models of an RGB888 image's possible backgrounds, the likeliest
// first (never empty). Border colours are clustered; of the larger clusters,
// the one that covers most of the border and least of the image's centre
// comes first, unless another of nearly its share of the border is markedly
// smoother: a subject that reaches the border brings its texture there, a
// backdrop is smooth and uniform.
std::vector<background_model> background_candidates(const QImage& rgb888);
// The first of the candidates.
background_model estimate_background(const QImage& rgb888);
}  // namespace ml_standin
