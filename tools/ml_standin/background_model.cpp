#include "tools/ml_standin/background_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ml_standin
{
namespace
{
using colour = std::array<double, 3>;

// Border colours closer than this to a cluster's mean belong to it.
constexpr double cluster_radius = 36;

struct sample
{
    double u, v;
    colour value;
    double texture;  // colour change to the next pixel across and down
};

double distance(const colour& a, const colour& b)
{
    const double dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return std::sqrt(dr * dr + dg * dg + db * db);
}

colour read(const QImage& image, int x, int y)
{
    const uint8_t* p = image.constScanLine(y) + 3 * x;
    return {double(p[0]), double(p[1]), double(p[2])};
}

double to_u(int x, int width)
{
    return (x + 0.5) / width - 0.5;
}

// The samples of a border band, and of the middle of the image.
std::vector<sample> band_samples(const QImage& image, int band)
{
    const int width = image.width(), height = image.height();
    std::vector<sample> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < band || y < band || x >= width - band || y >= height - band)
            {
                const colour value = read(image, x, y);
                const colour across = read(image, x + 1 < width ? x + 1 : std::max(0, x - 1), y);
                const colour down = read(image, x, y + 1 < height ? y + 1 : std::max(0, y - 1));
                samples.push_back({to_u(x, width), to_u(y, height), value, distance(value, across) + distance(value, down)});
            }
    return samples;
}

std::vector<colour> centre_colours(const QImage& image)
{
    const int width = image.width(), height = image.height();
    const int step = std::max(1, std::min(width, height) / 100);
    std::vector<colour> colours;
    for (int y = height * 7 / 20; y < std::max(height * 13 / 20, height * 7 / 20 + 1); y += step)
        for (int x = width * 7 / 20; x < std::max(width * 13 / 20, width * 7 / 20 + 1); x += step)
            colours.push_back(read(image, x, y));
    return colours;
}

// The densest colour among the samples not yet taken: the fullest cell of a
// coarse colour histogram (counted with its neighbours), then moved to the
// mean of the samples around it until it settles.
colour densest_colour(const std::vector<sample>& samples, const std::vector<char>& taken)
{
    constexpr int levels = 32;
    const auto cell_of = [](const colour& c) {
        return std::array<int, 3>{int(c[0]) / 8, int(c[1]) / 8, int(c[2]) / 8};
    };
    std::vector<int> counts(levels * levels * levels, 0);
    for (size_t i = 0; i < samples.size(); ++i)
        if (!taken[i])
        {
            const auto cell = cell_of(samples[i].value);
            ++counts[(cell[0] * levels + cell[1]) * levels + cell[2]];
        }
    int best_count = -1;
    colour centre{};
    for (int r = 0; r < levels; ++r)
        for (int g = 0; g < levels; ++g)
            for (int b = 0; b < levels; ++b)
            {
                if (!counts[(r * levels + g) * levels + b])
                    continue;
                int count = 0;
                for (int dr = std::max(0, r - 1); dr <= std::min(levels - 1, r + 1); ++dr)
                    for (int dg = std::max(0, g - 1); dg <= std::min(levels - 1, g + 1); ++dg)
                        for (int db = std::max(0, b - 1); db <= std::min(levels - 1, b + 1); ++db)
                            count += counts[(dr * levels + dg) * levels + db];
                if (count > best_count)
                {
                    best_count = count;
                    centre = {r * 8 + 4.0, g * 8 + 4.0, b * 8 + 4.0};
                }
            }
    for (int round = 0; round < 8; ++round)
    {
        colour sum{};
        int count = 0;
        for (size_t i = 0; i < samples.size(); ++i)
            if (!taken[i] && distance(samples[i].value, centre) <= cluster_radius)
            {
                for (int c = 0; c < 3; ++c)
                    sum[c] += samples[i].value[c];
                ++count;
            }
        if (count == 0)
            break;
        const colour mean{sum[0] / count, sum[1] / count, sum[2] / count};
        const bool settled = distance(mean, centre) < 0.5;
        centre = mean;
        if (settled)
            break;
    }
    return centre;
}

// Least squares of base + across * u + down * v over the chosen samples, per
// channel. A direction the samples hardly span (the border pixels of one
// side only) gets no slope, since it would be extrapolated over the image.
background_model fit_plane(const std::vector<sample>& samples, const std::vector<char>& chosen)
{
    double n = 0, su = 0, sv = 0, suu = 0, svv = 0, suv = 0;
    colour s{}, sus{}, svs{};
    for (size_t i = 0; i < samples.size(); ++i)
    {
        if (!chosen[i])
            continue;
        const sample& p = samples[i];
        n += 1;
        su += p.u, sv += p.v, suu += p.u * p.u, svv += p.v * p.v, suv += p.u * p.v;
        for (int c = 0; c < 3; ++c)
        {
            s[c] += p.value[c];
            sus[c] += p.u * p.value[c];
            svs[c] += p.v * p.value[c];
        }
    }
    background_model model;
    if (n == 0)
        return model;
    const double mu = su / n, mv = sv / n;
    const double var_u = suu / n - mu * mu, var_v = svv / n - mv * mv, cov = suv / n - mu * mv;
    constexpr double least_spread = 0.02;  // a standard deviation of about a seventh of the image
    const bool use_u = var_u >= least_spread, use_v = var_v >= least_spread;
    for (int c = 0; c < 3; ++c)
    {
        const double mean = s[c] / n;
        const double cov_u = sus[c] / n - mu * mean, cov_v = svs[c] / n - mv * mean;
        double a = 0, b = 0;
        if (use_u && use_v)
        {
            const double determinant = var_u * var_v - cov * cov;
            if (std::abs(determinant) > 1e-9)
            {
                a = (cov_u * var_v - cov_v * cov) / determinant;
                b = (cov_v * var_u - cov_u * cov) / determinant;
            }
        }
        else if (use_u)
            a = cov_u / var_u;
        else if (use_v)
            b = cov_v / var_v;
        model.across[c] = a;
        model.down[c] = b;
        model.base[c] = mean - a * mu - b * mv;
    }
    return model;
}

colour model_at(const background_model& model, double u, double v)
{
    colour value;
    for (int c = 0; c < 3; ++c)
        value[c] = model.base[c] + model.across[c] * u + model.down[c] * v;
    return value;
}
}  // namespace

std::array<double, 3> background_model::colour_at(int x, int y, int width, int height) const
{
    return model_at(*this, to_u(x, width), to_u(y, height));
}

namespace
{
// A colour cluster of the border: its mean, its share of the border and of
// the image's centre, and the mean texture of its pixels.
struct border_cluster
{
    colour mean;
    double border_share;
    double centre_share;
    double texture;
};

std::vector<border_cluster> border_clusters(const std::vector<sample>& samples, const std::vector<colour>& centre)
{
    // Up to three clusters that each cover a fair part of the border.
    std::vector<border_cluster> clusters;
    std::vector<char> taken(samples.size(), 0);
    for (int cluster = 0; cluster < 3; ++cluster)
    {
        const colour mean = densest_colour(samples, taken);
        size_t members = 0;
        double texture = 0;
        for (size_t i = 0; i < samples.size(); ++i)
            if (!taken[i] && distance(samples[i].value, mean) <= cluster_radius)
            {
                taken[i] = 1;
                ++members;
                texture += samples[i].texture;
            }
        const double border_share = double(members) / samples.size();
        if (cluster > 0 && border_share < 0.1)
            break;
        const double centre_share =
            double(std::count_if(centre.begin(), centre.end(),
                                 [&](const colour& c) { return distance(c, mean) <= cluster_radius; })) /
            std::max<size_t>(1, centre.size());
        clusters.push_back({mean, border_share, centre_share, texture / std::max<size_t>(1, members)});
        if (std::count(taken.begin(), taken.end(), 0) == 0)
            break;
    }
    return clusters;
}

// The clusters in the order they are tried as the background: first the one
// that covers most of the border and least of the centre, unless another of
// nearly its border share is markedly smoother (a backdrop is smooth; a
// subject that reaches the border brings its texture there); the rest follow
// by the same score.
std::vector<border_cluster> background_order(std::vector<border_cluster> clusters)
{
    constexpr double close_share = 0.25;
    constexpr double smoother = 1.5;
    std::stable_sort(clusters.begin(), clusters.end(), [](const border_cluster& a, const border_cluster& b) {
        return a.border_share - a.centre_share > b.border_share - b.centre_share;
    });
    size_t first = 0;
    for (size_t i = 1; i < clusters.size(); ++i)
        if (clusters[i].border_share >= clusters[0].border_share - close_share &&
            clusters[i].texture * smoother < clusters[0].texture && clusters[i].texture < clusters[first].texture)
            first = i;
    std::rotate(clusters.begin(), clusters.begin() + first, clusters.begin() + first + 1);
    return clusters;
}

background_model model_around(const std::vector<sample>& samples, const colour& background)
{
    // The plane through the background's border pixels, refitted on the pixels
    // near the plane so the ends of a gradient join in.
    std::vector<char> chosen(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        chosen[i] = distance(samples[i].value, background) <= cluster_radius;
    background_model model = fit_plane(samples, chosen);
    for (int round = 0; round < 2; ++round)
    {
        std::vector<char> near(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            near[i] = distance(samples[i].value, model_at(model, samples[i].u, samples[i].v)) <= cluster_radius;
        if (std::count(near.begin(), near.end(), 1) == 0)
            break;
        chosen = std::move(near);
        model = fit_plane(samples, chosen);
    }

    std::vector<double> distances;
    for (size_t i = 0; i < samples.size(); ++i)
        if (chosen[i])
            distances.push_back(distance(samples[i].value, model_at(model, samples[i].u, samples[i].v)));
    if (!distances.empty())
    {
        const auto high = distances.begin() + distances.size() * 9 / 10;
        std::nth_element(distances.begin(), high, distances.end());
        model.noise = *high;
    }
    return model;
}
}  // namespace

std::vector<background_model> background_candidates(const QImage& image)
{
    if (image.isNull())
        return {background_model{}};
    const int band = std::max(1, std::min(image.width(), image.height()) / 64);
    const std::vector<sample> samples = band_samples(image, band);
    std::vector<background_model> models;
    for (const border_cluster& cluster : background_order(border_clusters(samples, centre_colours(image))))
        models.push_back(model_around(samples, cluster.mean));
    if (models.empty())
        models.push_back(model_around(samples, samples.front().value));
    return models;
}

background_model estimate_background(const QImage& image)
{
    return background_candidates(image).front();
}
}  // namespace ml_standin
