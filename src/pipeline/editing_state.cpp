#include "src/pipeline/editing_state.h"

void vel::editing_state::set_photo_path(const QString& path)
{
    if (path == named_photo)
        return;
    named_photo = path;
    emit photo_path_changed(named_photo);
}

void vel::editing_state::set_loaded_photo(const QString& path, const zev::picture_identity& identity)
{
    loaded_path = path;
    loaded_identity = identity;
}

void vel::editing_state::set_loaded_photo_path(const QString& path)
{
    loaded_path = path;
}

void vel::editing_state::set_loaded_photo_identity(const zev::picture_identity& identity)
{
    loaded_identity = identity;
}

void vel::editing_state::set_output_folder(const QString& folder)
{
    if (folder == chosen_output_folder)
        return;
    chosen_output_folder = folder;
    emit output_folder_changed(chosen_output_folder);
}

void vel::editing_state::set_output_base_path(const QString& path)
{
    if (path == output_base)
        return;
    output_base = path;
    emit output_base_path_changed(output_base);
}

void vel::editing_state::set_brush_smoothness(float pixels)
{
    smoothness = pixels;
}

void vel::editing_state::set_shrink_mask(bool ticked)
{
    shrink = ticked;
}

void vel::editing_state::set_crop_aspect_ratio_kept(bool ticked)
{
    aspect_kept = ticked;
}

void vel::editing_state::set_crop_aspect_ratio(double numerator, double denominator)
{
    aspect_numerator = numerator;
    aspect_denominator = denominator;
}

void vel::editing_state::set_background(background_kind kind)
{
    if (kind == background_choice)
        return;
    background_choice = kind;
    emit background_changed(background_choice);
}

void vel::editing_state::set_photo_scale(float scale)
{
    if (scale == placement_scale)
        return;
    const float previous = placement_scale;
    placement_scale = scale;
    emit placement_changed(previous);
}

void vel::editing_state::set_photo_shift(QPoint shift)
{
    if (shift == placement_shift)
        return;
    placement_shift = shift;
    emit placement_changed(placement_scale);
}
