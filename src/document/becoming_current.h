// What happens when a photo becomes current, as named steps. Each step is
// done in one place: the browser's own in photo_browser::take_current_step
// (becoming_current.cpp), the window's (the output field, the owed view,
// the fits, the composite view, the colour tables, the optimizer's
// midrange) where the window hears them reached (current_step_reached,
// room_wiring.cpp). Each road that makes a photo current takes them in its
// own order, from its row below: a change of what follows a photo made
// current is made there.
#pragma once

#include <utility>

#include <QSize>
#include <QString>

#include "src/document/picture_fingerprint.h"
#include "src/pipeline/pipeline_types.h"

namespace vel
{
enum class current_step
{
    hand_to_window,        // the incoming photo, at 32 bits, becomes the window's current photo
    working_photo,         // turned by the rotation, aimed at the screen
    recovered_edits_look,  // edits kept from a run that stopped are looked for (with the side file)
    optimizer_histogram,
    photo_folder,          // the browser and the newcomer watch follow the photo's folder
    photo_path,            // the photo field names the photo
    last_photo_setting,    // remembered for the next start
    shared_stem_warning,   // another photo of the folder shares its side file's name
    side_file,             // the photo's side file is read (when the road reads it)
    output_file_name,
    composition,           // the images composed (when the road composes)
    owed_view,             // the stored view, when it waited for the first photo
    fit_if_resized,        // the views fitted when the photo or mask has another size than before
    auto_save,             // the save asked right after a load (when the road saves then)
    composite_view,        // the composite view shown when the mask fits the photo
    navigator_fit,
    known_file,            // the newcomer watch knows the photo
    colour_tables,
    tag_confirmation,      // ExifTool's tags asked for a photo shown with its own
    next_step_readied,     // memory readied for the next step
    optimizer_midrange,
    values_as_read,        // the control values shown are the photo's as read
};

// The incoming photo and what its road knows of it and of the photo before.
struct becoming_current
{
    becoming_current(QString path, photo_image& incoming, picture_identity identity)
        : path(std::move(path)), incoming(incoming), identity(identity)
    {
    }
    QString path;
    photo_image& incoming;
    picture_identity identity;
    bool is_folder = false;
    bool with_brush = false;
    bool update = false;
    bool auto_save = false;
    bool tags_provisional = false;
    bool ignore_orientation = false;
    // The sizes of the photo and mask shown before.
    QSize shown_photo_size;
    QSize shown_mask_size;
    // The views are fitted only after a composition, and not for the first
    // photo shown (a load); else whenever a size changed (a step).
    bool fit_only_composed = false;
};

// A photo the user or a program opens (photo_browser::load_photo).
inline constexpr current_step load_road[] = {
    current_step::hand_to_window,     current_step::working_photo,      current_step::recovered_edits_look,
    current_step::optimizer_histogram, current_step::photo_folder,      current_step::photo_path,
    current_step::last_photo_setting, current_step::shared_stem_warning, current_step::side_file,
    current_step::output_file_name,   current_step::composition,        current_step::owed_view,
    current_step::fit_if_resized,     current_step::auto_save,          current_step::composite_view,
    current_step::navigator_fit,      current_step::known_file,         current_step::colour_tables,
    current_step::tag_confirmation,   current_step::next_step_readied,
};

// A step to the neighbouring photo of the folder, which reads it
// (photo_browser::photo_next_or_prev): the photo field and the folder moved
// on before the read.
inline constexpr current_step step_road[] = {
    current_step::hand_to_window,     current_step::working_photo,    current_step::last_photo_setting,
    current_step::shared_stem_warning, current_step::optimizer_histogram, current_step::side_file,
    current_step::colour_tables,      current_step::output_file_name, current_step::composition,
    current_step::auto_save,          current_step::fit_if_resized,   current_step::navigator_fit,
    current_step::optimizer_midrange, current_step::values_as_read,
};

// A step that moves the photo field and the side file on without reading
// the photo.
inline constexpr current_step unread_step_road[] = {
    current_step::side_file,
    current_step::output_file_name,
    current_step::composition,
    current_step::values_as_read,
};
}  // namespace vel
