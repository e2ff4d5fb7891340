// The composite at a grid of photo pixels alone, for a picture that shows it
// shrunken (a side file's preview): every step of the composite reads and
// writes pixel by pixel, so the grid's photo pixels and plane values are
// gathered and composed as a small photo of their own. The artificial shadow
// spreads across the photo and the highlights stripe by column; with either,
// the whole composite is made and the grid read from it.
#include "src/pipeline/mask_pipeline.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "src/pipeline/composition_impl.h"
#include "src/pipeline/pipeline_kernels.h"
#include "toolkit/image/pixel_rows.h"

namespace vel
{
namespace
{
bool ascending(const std::vector<int>& positions)
{
    return std::is_sorted(positions.begin(), positions.end());
}

// The grid clamped into the photo, with which of its columns and rows lie
// outside (their pixels stay transparent).
struct clamped_grid
{
    std::vector<int> columns;
    std::vector<int> rows;
    std::vector<bool> column_outside;
    std::vector<bool> row_outside;
};

clamped_grid clamp_into(const zev::sample_grid& grid, int width, int height)
{
    clamped_grid clamped;
    for (int column : grid.columns)
    {
        clamped.columns.push_back(std::clamp(column, 0, width - 1));
        clamped.column_outside.push_back(column < 0 || column >= width);
    }
    for (int row : grid.rows)
    {
        clamped.rows.push_back(std::clamp(row, 0, height - 1));
        clamped.row_outside.push_back(row < 0 || row >= height);
    }
    return clamped;
}

template <typename value_type>
void gather(const value_type* source, int64_t pitch, const clamped_grid& grid, std::vector<value_type>& gathered)
{
    gathered.resize(grid.columns.size() * grid.rows.size());
    value_type* to = gathered.data();
    for (int row : grid.rows)
    {
        const value_type* values = reinterpret_cast<const value_type*>(
            reinterpret_cast<const unsigned char*>(source) + row * pitch);
        for (int column : grid.columns)
            *to++ = values[column];
    }
}

const uint8_t* gathered_plane(const uint8_t* source, int64_t pitch, const clamped_grid& grid,
                              std::vector<uint8_t>& gathered)
{
    if (source == nullptr)
        return nullptr;
    gather(source, pitch, grid, gathered);
    return gathered.data();
}

// The crop test in grid positions: on ascending positions the columns and
// rows inside the rectangle are one run of them.
kernels::crop_test gathered_crop(const kernels::crop_test& crop, const clamped_grid& grid)
{
    kernels::crop_test test;
    const auto& columns = grid.columns;
    const auto& rows = grid.rows;
    test.left = static_cast<int>(std::find_if(columns.begin(), columns.end(), [&](int x) { return x >= crop.left; }) -
                                 columns.begin());
    test.right = static_cast<int>(std::find_if(columns.rbegin(), columns.rend(), [&](int x) { return x <= crop.right; }) -
                                  columns.rbegin());
    test.right = static_cast<int>(columns.size()) - 1 - test.right;
    const auto top = std::find_if(rows.begin(), rows.end(), [&](int y) { return crop.top <= y; });
    const auto bottom = std::find_if(rows.rbegin(), rows.rend(), [&](int y) { return y <= crop.bottom; });
    test.top = static_cast<double>(top - rows.begin());
    test.bottom = static_cast<double>(static_cast<int>(rows.size()) - 1 - (bottom - rows.rbegin()));
    return test;
}

void clear_outside(const zev::pixel_rows& view, const clamped_grid& grid)
{
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x)
            if (grid.row_outside[y] || grid.column_outside[x])
                view.argb_row(y)[x] = zev::pixel_argb(0u);
}
}  // namespace

void mask_pipeline::compose_samples(const update_images_parameters& params, const kernels::kernel_inputs& inputs,
                                    const kernels::kernel_set& kernels)
{
    view_image& result = *params.image_result;
    const zev::pixel_rows view = zev::writable_rows(result);
    const int width = params.image_input_rotated.width;
    const int height = params.image_input_rotated.height;
    if (view.data == nullptr || width <= 0 || height <= 0)
        return;
    const clamped_grid grid = clamp_into(*params.samples, width, height);
    const bool ai_shadow_given = params.image_ai_shadow != nullptr;
    const bool spreads = !ai_shadow_given && controls.artificial_shadow && controls.shadow_strength > 0;
    const bool highlights = inputs.highlight_partial || inputs.highlight_edits || inputs.highlight_stains;
    plane scaled_shadow;
    const uint8_t* shadow =
        ai_shadow_given ? ai_shadow_values(*params.image_ai_shadow, QSize(width, height), scaled_shadow) : nullptr;

    if (spreads || highlights || !ascending(grid.columns) || !ascending(grid.rows))
    {
        view_image whole(width, height);
        const zev::pixel_rows whole_view = zev::writable_rows(whole);
        if (whole_view.data == nullptr)
        {
            result = view_image();
            return;
        }
        kernels::kernel_inputs whole_inputs = inputs;
        whole_inputs.shadow = shadow;
        compose(whole, whole_view, whole.rect(), whole_inputs, ai_shadow_given, kernels, false);
        for (std::size_t y = 0; y < grid.rows.size(); ++y)
            for (std::size_t x = 0; x < grid.columns.size(); ++x)
                view.argb_row(static_cast<int>(y))[x] = whole_view.argb_row(grid.rows[y])[grid.columns[x]];
        clear_outside(view, grid);
        return;
    }

    std::vector<zev::pixel_argb> photo;
    gather(params.image_input_rotated.data, params.image_input_rotated.pitch, grid, photo);
    std::vector<uint8_t> mask, brush, polygons, stain, shadow_values;
    kernels::kernel_inputs sampled = inputs;
    sampled.photo.data = photo.data();
    sampled.photo.width = view.width;
    sampled.photo.height = view.height;
    sampled.photo.pitch = int64_t(view.width) * 4;
    sampled.plane_width = view.width;
    sampled.mask_optimized = gathered_plane(inputs.mask_optimized, inputs.plane_width, grid, mask);
    sampled.brush = gathered_plane(inputs.brush, inputs.plane_width, grid, brush);
    sampled.polygons = gathered_plane(inputs.polygons, inputs.plane_width, grid, polygons);
    sampled.stain = gathered_plane(inputs.stain, inputs.plane_width, grid, stain);
    sampled.shadow = gathered_plane(shadow, width, grid, shadow_values);
    sampled.crop = gathered_crop(inputs.crop, grid);
    compose(result, view, result.rect(), sampled, ai_shadow_given, kernels, false);
    clear_outside(view, grid);
}
}  // namespace vel
