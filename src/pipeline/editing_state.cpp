/*
 * Holds the values being edited and tells listeners when one changes. Apart from the loaded
 * photo's path and identity, which are stored silently, a setter returns early on an equal value
 * and otherwise stores first and emits after, so a listener reads the new value and one that sets
 * it again ends the round. Photo scale and shift also advance the change count for the side file.
 * Changes to be applied later wait in a list, at most one of each kind, until they are applied
 * singly or settled together.
 */
#include "src/pipeline/editing_state.h"

#include <algorithm>
#include <cmath>

// A scale outside 0.001 to 100, or one that is not finite, becomes 1 rather than the nearest
// limit: 250 gives 1, not 100.
float vel::photo_scale_or_default(float scale)
{
    return std::isfinite(scale) && scale >= 0.001f && scale <= 100.0f ? scale : 1.0f;
}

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
    if (pixels == smoothness)
        return;
    smoothness = pixels;
    emit brush_smoothness_changed(smoothness);
}

void vel::editing_state::set_photo_scale(float wanted)
{
    const float scale = photo_scale_or_default(wanted);
    if (scale == placement_scale)
        return;
    const float previous = placement_scale;
    placement_scale = scale;
    note_value_change();
    // The signal carries the scale from before the change: going from 1 to 2 sends 1.
    emit placement_changed(previous);
}

void vel::editing_state::set_photo_shift(QPoint shift)
{
    if (shift == placement_shift)
        return;
    placement_shift = shift;
    note_value_change();
    // A shift leaves the scale alone, so the previous scale sent here is the current one.
    emit placement_changed(placement_scale);
}

void vel::editing_state::set_shown_photo_shift(QPoint shift)
{
    if (shift == shown_shift)
        return;
    shown_shift = shift;
    emit shown_photo_shift_changed(shown_shift);
}

void vel::editing_state::set_view_background_position(int position)
{
    if (position == background_position)
        return;
    background_position = position;
    emit view_background_position_changed(background_position);
}

void vel::editing_state::set_bounding_box_shown(bool shown)
{
    if (shown == bounding_box)
        return;
    bounding_box = shown;
    emit bounding_box_shown_changed(bounding_box);
}

bool vel::editing_state::section_closed(const QString& key) const
{
    return closed_sections.contains(key);
}

void vel::editing_state::set_section_closed(const QString& key, bool closed)
{
    // The early return also keeps a key from being appended twice.
    if (closed == section_closed(key))
        return;
    if (closed)
        closed_sections.append(key);
    else
        closed_sections.removeAll(key);
    emit section_closed_changed(key, closed);
}

void vel::editing_state::set_zoom(double scale)
{
    if (scale == view_zoom)
        return;
    view_zoom = scale;
    emit zoom_changed(view_zoom);
}

void vel::editing_state::set_mask_tool(vel::mask_tool tool)
{
    if (tool == chosen_tool)
        return;
    chosen_tool = tool;
    emit mask_tool_changed(chosen_tool);
}

void vel::editing_state::set_brush_smoothness_position(int position)
{
    if (position == smoothness_position)
        return;
    smoothness_position = position;
    emit brush_smoothness_position_changed(smoothness_position);
}

void vel::editing_state::note_value_change()
{
    // While restores is not zero, a changed value does not count as an edit for the side file,
    // though its own signal is still emitted.
    if (restores == 0)
    {
        value_count.note();
        emit side_file_count_moved();
    }
}

// Holding the same kind again replaces its function in place, so only the newest one runs and the
// signal is not repeated.
void vel::editing_state::hold_change(held_change which, std::function<void()> apply)
{
    for (held& change : held_changes)
        if (change.which == which)
        {
            change.apply = std::move(apply);
            return;
        }
    held_changes.push_back({which, std::move(apply)});
    emit side_file_count_moved();
}

bool vel::editing_state::change_held(held_change which) const
{
    return std::any_of(held_changes.begin(), held_changes.end(),
                       [which](const held& change) { return change.which == which; });
}

void vel::editing_state::apply_held_change(held_change which)
{
    for (auto change = held_changes.begin(); change != held_changes.end(); ++change)
        if (change->which == which)
        {
            // Taken out first: what it applies may hold or settle changes.
            const std::function<void()> apply = std::move(change->apply);
            // The erase invalidates the iterator and apply may alter the list, so the loop is left
            // by the return below and not resumed.
            held_changes.erase(change);
            if (apply)
                apply();
            emit side_file_count_moved();
            return;
        }
}

void vel::editing_state::settle_held_changes()
{
    // The turn first: the optimizer's settling may straighten the photo.
    // What applying one holds anew waits for its own time.
    for (const held_change which : {held_change::rotation, held_change::optimizer_points})
        apply_held_change(which);
}
