// The background tint: the statistics of the loaded background (histograms,
// the mean colours of its darkest and brightest fifth) and the tone curves
// made from them.
#include "src/pipeline/tint_curves.h"

#include <array>
#include <cmath>
#include <iostream>
#include <mutex>

#include "src/pipeline/mask_pipeline.h"
#include "toolkit/core/console_lines.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/image_threaded_process.h"

namespace vel
{
namespace
{
// x rounded to the nearest integer, halves away from zero.
int nearest(float x)
{
    return static_cast<int>(std::round(x));
}

// Drops the fraction instead of rounding, hence the calls to nearest before it; the negated test
// turns NaN into 0.
uint8_t clamp_byte(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
}

// The plain mean of the three channels, alpha left out: 10, 20 and 31 give 61 / 3 = 20.33, so 20.
uint8_t grey_of(zev::pixel_argb colour)
{
    return clamp_byte(static_cast<float>(nearest(static_cast<float>(colour.red + colour.green + colour.blue) / 3.0f)));
}

// One channel's curve through the points (before[k], after[k]), k = 0, 1, 2.
std::array<uint8_t, 256> channel_curve(const std::array<float, 3>& before, const std::array<float, 3>& after)
{
    // With before 50, 100, 150 and after 20, 60, 100, an input of 75 gives 25 / 50 * 40 + 20 = 40.
    // Inputs outside 50 to 150 follow the straight line through the outer points: 200 gives 140,
    // and 0 gives -20, clamped to 0.
    std::array<uint8_t, 256> curve;
    for (int y = 0; y < 256; ++y)
    {
        const float input = static_cast<float>(y);
        float output = input;
        if (before[0] == before[2])
            output = input;  // no contrast between the colours to map
        else if (input <= before[0] || input >= before[2])
            output = static_cast<float>(
                nearest((input - before[0]) / (before[2] - before[0]) * (after[2] - after[0]) + after[0]));
        else
            for (int k = 1; k <= 2; ++k)
                if (before[k - 1] <= input && input <= before[k])
                {
                    // make_tint_curves passes whole greys as the ends and their midpoint between
                    // them, so the points here are at least 0.5 apart and the divisor is not 0.
                    output = static_cast<float>(nearest((input - before[k - 1]) / (before[k] - before[k - 1]) *
                                                            (after[k] - after[k - 1]) +
                                                        after[k - 1]));
                    break;
                }
        curve[y] = clamp_byte(output);
    }
    return curve;
}

void print_point(const char* name, const std::array<float, 4>& point)
{
    std::cout << name << ": (" << point[2] << "," << point[1] << "," << point[0] << "," << point[3] << ") ";
}

// The brightness statistics of the background, per set of pixels.
struct colour_sums
{
    std::array<int64_t, 3> sum{};  // blue, green, red
    int64_t count = 0;

    void add(const zev::pixel_argb& pixel)
    {
        sum[0] += pixel.blue;
        sum[1] += pixel.green;
        sum[2] += pixel.red;
        ++count;
    }
    void add(const colour_sums& other)
    {
        for (int c = 0; c < 3; ++c)
            sum[c] += other.sum[c];
        count += other.count;
    }
    // Needs a count above 0; interpolated_mean tests that before each call.
    float mean(int channel) const
    {
        return static_cast<float>(static_cast<double>(sum[channel]) / static_cast<double>(count));
    }
};

// The mean of a set, pulled towards the mean of its wider twin by factor; an
// empty set takes its twin's mean.
uint8_t interpolated_mean(const colour_sums& set, const colour_sums& wider, float factor, int channel)
{
    // The set lies within its twin, so an empty twin means an empty set too. The set alone can be
    // empty: a pixel with a mean of 20.33 is counted in bin 20 but fails value <= 20, and only the
    // twin's limit of 21 lets it in. For means of 40 and 44 and a factor of 0.25 the result is 41.
    if (wider.count == 0)
        return 0;
    const float wide = wider.mean(channel);
    const float narrow = set.count > 0 ? set.mean(channel) : wide;
    return clamp_byte(static_cast<float>(nearest(narrow + (wide - narrow) * factor)));
}

// Where the running sum of the histogram, from the dark end or from the
// bright end, reaches target, and how far into that bin.
struct histogram_end
{
    int bin;
    float fraction;
};
histogram_end find_end(const std::array<float, 256>& histogram, float target, bool from_bright)
{
    // From the dark end, bins of 0.5 and 1.0 with a target of 0.8 stop at bin 1: 0.5 lies before
    // it, so the fraction is 0.3 / 1.0 = 0.3. An empty bin leaves sum equal to before and takes 0
    // instead of dividing by 0.
    float sum = 0;
    for (int i = 0; i < 256; ++i)
    {
        const int bin = from_bright ? 255 - i : i;
        sum += histogram[bin];
        if (sum >= target || i == 255)
        {
            const float before = sum - histogram[bin];
            const bool at_far_end = i == 255;
            const float fraction = at_far_end || sum == before ? 0.0f : (target - before) / (sum - before);
            return {bin, fraction};
        }
    }
    return {from_bright ? 0 : 255, 0.0f};
}
}  // namespace

// All three channels share the same before points, the greys of dark and bright, but each has its
// own after points, and this makes the tint: with dark at red 20, green 30, blue 40 and a brighter
// bright colour, grey 30 becomes 20 in red, 30 in green and 40 in blue at full strength.
// strength_percent mixes each curve with the identity.
tint_curve_set make_tint_curves(zev::pixel_argb dark, zev::pixel_argb bright, float strength_percent)
{
    // Where a channel is lower in the bright colour than in the dark one, its middle stays at the
    // dark value, so between the points its curve is flat up to the middle and then falls.
    const auto middle = [](float low, float high) { return low + std::max(high - low, 0.0f) * 0.5f; };
    const float grey_low = grey_of(dark);
    const float grey_high = grey_of(bright);
    const std::array<float, 3> before = {grey_low, middle(grey_low, grey_high), grey_high};
    const auto after = [&](uint8_t low, uint8_t high) {
        return std::array<float, 3>{float(low), middle(float(low), float(high)), float(high)};
    };

    if (zev::debug_lines_printed())
    {
        std::cout << "p_highest_before.v(): " << grey_high << " p_lowest_before.v(): " << grey_low << " \n";
        print_point("p_highest_after", {float(bright.blue), float(bright.green), float(bright.red), 0.0f});
        print_point("p_lowest_after", {float(dark.blue), float(dark.green), float(dark.red), 0.0f});
        std::cout << "\n";
    }

    tint_curve_set curves;
    curves.red = channel_curve(before, after(dark.red, bright.red));
    curves.green = channel_curve(before, after(dark.green, bright.green));
    curves.blue = channel_curve(before, after(dark.blue, bright.blue));

    // NaN alone differs from itself, so it counts as strength 0 and gives the identity. At 50
    // percent an input of 200 with a curve value of 140 becomes 170.
    const float strength = strength_percent == strength_percent ? strength_percent / 100.0f : 0.0f;
    for (auto* curve : {&curves.red, &curves.green, &curves.blue})
        for (int i = 0; i < 256; ++i)
            (*curve)[i] = clamp_byte(static_cast<float>(
                static_cast<int>(static_cast<float>((*curve)[i]) * strength + static_cast<float>(i) * (1.0f - strength))));
    return curves;
}

// Works from the mean colours already held, so a new strength needs no pass over the background.
void mask_pipeline::update_black_white_point_curves()
{
    tint_curves = make_tint_curves(color_average_low, color_average_high, tint_value());
}

// Passes over the background twice, as the limits of the dark and bright fifth come from the first
// pass's histograms and choose the pixels averaged in the second. The curves come last, since they
// read the new means.
void mask_pipeline::update_lo_hi_colors()
{
    zev::timer timer("update_lo_hi_colors", true);
    for (auto& histogram : background_histograms)
        histogram.fill(0.0f);
    const photo_image& background = image_background_loaded;
    // Without a four-byte background the histograms stay 0 and the curves are rebuilt from the
    // mean colours as they stand.
    if (background.empty() || background.bytes_per_pixel() != 4)
    {
        update_black_white_point_curves();
        return;
    }
    const auto bytes = static_cast<int32_t>(background.size_in_bytes());
    const QRect area = background.rect();
    const auto row_of = [&background](int y) {
        return reinterpret_cast<const zev::pixel_argb*>(background.scan_line(y));
    };

    std::mutex merge;
    std::array<std::array<int64_t, 256>, 4> counts{};
    zev::image_threaded_process(area, [&](QRect band) {
        // Each band counts into its own arrays and takes the lock once at its end; whole-number
        // sums come out the same in whatever order the bands finish.
        std::array<std::array<int64_t, 256>, 4> local{};
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            const zev::pixel_argb* row = row_of(y);
            for (int x = band.left(); x <= band.right(); ++x)
            {
                const zev::pixel_argb& pixel = row[x];
                ++local[0][pixel.red];
                ++local[1][pixel.green];
                ++local[2][pixel.blue];
                // The mean is at most 765 / 3 = 255, so the rounded index fits the 256 bins.
                ++local[3][nearest(static_cast<float>(pixel.red + pixel.green + pixel.blue) / 3.0f)];
            }
        }
        std::lock_guard<std::mutex> lock(merge);
        for (int h = 0; h < 4; ++h)
            for (int i = 0; i < 256; ++i)
                counts[h][i] += local[h][i];
    });
    for (int h = 0; h < 4; ++h)
    {
        // Each histogram is scaled by its own largest bin, which becomes 1; the test below keeps a
        // histogram without counts at 0.
        int64_t largest = 0;
        for (int64_t count : counts[h])
            largest = std::max(largest, count);
        for (int i = 0; i < 256; ++i)
            background_histograms[h][i] =
                largest > 0 ? static_cast<float>(static_cast<double>(counts[h][i]) / static_cast<double>(largest)) : 0.0f;
    }
    timer.checkpoint("histograms", bytes);

    const std::array<float, 256>& brightness = background_histograms[3];
    float total = 0;
    for (float value : brightness)
        total += value;
    // A fifth of the scaled heights falls at the same bin as a fifth of the pixels, since all bins
    // were divided by the same number.
    const float target = 0.2f * total;
    const histogram_end low = find_end(brightness, target, false);
    const histogram_end high = find_end(brightness, target, true);
    values_area_low = static_cast<float>(low.bin);
    values_area_high = static_cast<float>(high.bin);
    if (zev::debug_lines_printed())
        std::cout << "total_value: " << total << " values_factor_high: " << 0.2f << " target_values_high: " << target
              << " values_area_high: " << values_area_high << " interpolation_factor_high: " << high.fraction
              << " \n";

    std::array<colour_sums, 4> sets;  // dark, dark-wide, bright, bright-wide
    zev::image_threaded_process(area, [&](QRect band) {
        std::array<colour_sums, 4> local;
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            const zev::pixel_argb* row = row_of(y);
            for (int x = band.left(); x <= band.right(); ++x)
            {
                const zev::pixel_argb& pixel = row[x];
                const float value = static_cast<float>(pixel.red + pixel.green + pixel.blue) / 3.0f;
                // The tests aren't exclusive: a dark pixel joins its set and the wider twin, and
                // in a background of a single grey each pixel joins all four. Both mean colours
                // are then equal, and channel_curve leaves the inputs unchanged.
                if (value <= values_area_low)
                    local[0].add(pixel);
                if (value <= values_area_low + 1)
                    local[1].add(pixel);
                if (value >= values_area_high)
                    local[2].add(pixel);
                if (value >= values_area_high - 1)
                    local[3].add(pixel);
            }
        }
        std::lock_guard<std::mutex> lock(merge);
        for (int s = 0; s < 4; ++s)
            sets[s].add(local[s]);
    });
    for (int c = 0; c < 3; ++c)
    {
        (&color_average_low.blue)[c] = interpolated_mean(sets[0], sets[1], low.fraction, c);
        (&color_average_high.blue)[c] = interpolated_mean(sets[2], sets[3], high.fraction, c);
    }
    color_average_low.alpha = 0;
    color_average_high.alpha = 0;
    const auto print_colour = [](const zev::pixel_argb& colour) {
        return "(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
               std::to_string(colour.blue) + "," + std::to_string(colour.alpha) + ")";
    };
    if (zev::debug_lines_printed())
        std::cout << "values_area_low: " << values_area_low << " values_area_high: " << values_area_high
              << " color_average_low: " << print_colour(color_average_low)
              << " color_average_high: " << print_colour(color_average_high) << " sum_low_r: " << sets[0].sum[2]
              << " count_low: " << sets[0].count << " sum_high_r: " << sets[2].sum[2]
              << " count_high: " << sets[2].count << " \n";
    timer.checkpoint("colors", bytes);

    update_black_white_point_curves();
    timer.checkpoint("curves");
}
}  // namespace vel
