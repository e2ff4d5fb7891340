// The steps of a photo becoming current, each done here once; the roads
// take them in their order (becoming_current.h). The window's own steps are
// told as reached, and the window takes them (room_wiring.cpp).
#include "src/document/photo_browser.h"

#include <utility>

#include <QDir>
#include <QFileInfo>

#include "src/document/folder_listing.h"
#include "src/document/newcomer_watch.h"
#include "src/document/next_step_ready.h"
#include "src/document/output_guard.h"
#include "src/document/output_saver.h"
#include "src/document/side_file_keeper.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/named_parameter.h"

void vel::photo_browser::make_current(const current_step* first, const current_step* last, becoming_current& photo,
                                      const std::function<void(current_step)>& after)
{
    for (const current_step* step = first; step != last; ++step)
    {
        take_current_step(*step, photo);
        if (after)
            after(*step);
    }
}

void vel::photo_browser::take_current_step(current_step step, becoming_current& photo)
{
    switch (step)
    {
    case current_step::hand_to_window:
        if (!photo.incoming.empty())
            photo.incoming.impl.convert_to_32_bits();
        host.make_current_photo(std::move(photo.incoming), photo.path, photo.identity);
        return;
    case current_step::working_photo:
        build_working_photo();
        return;
    case current_step::recovered_edits_look:
        if (photo.with_brush)
            brushes.start_looking_for_recovered_edits(photo.path);
        return;
    case current_step::optimizer_histogram:
        pipeline.window.update_optimizer_histogram();
        return;
    case current_step::photo_folder:
    {
        const QString folder = photo.is_folder ? photo.path : vel::join_dir(QFileInfo(photo.path).absolutePath());
        take_photo_folder(folder);
        folder_photo = QDir(folder).absolutePath();
        if (folder != newcomers.watched_photo_dir)
        {
            if (!newcomers.watched_photo_dir.isEmpty())
                newcomers.stop_watching(newcomers.watched_photo_dir);
            newcomers.watched_photo_dir = folder;
            newcomers.refresh_known_files();
        }
        newcomers.watch_photo_folder(folder);
        return;
    }
    case current_step::photo_path:
        // The path is there: a look beside the window found the photo it was
        // read from (or the buffered one's file), or the folder.
        editing.set_photo_path(photo.path);
        step_from = {};
        return;
    case current_step::last_photo_setting:
        if (!zev::named_parameter<bool>::get("vel_dont_save_settings", false))
            write_setting(stored, vel::setting::settings_file_last_photo, photo.path);
        return;
    case current_step::shared_stem_warning:
        if (!photo.is_folder)
            vel::warn_of_shared_stem(photo.path);
        return;
    case current_step::side_file:
        if (photo.with_brush)
            brushes.load_brush(QString());
        return;
    case current_step::output_file_name:
        emit announce.current_step_reached(step, photo);
        return;
    case current_step::composition:
        if (photo.update)
            services.update_images(false);
        return;
    case current_step::owed_view:
        emit announce.current_step_reached(step, photo);
        return;
    case current_step::fit_if_resized:
    {
        const bool resized = pipeline.image_input_rotated.size() != photo.shown_photo_size ||
                             pipeline.image_mask_rotated.size() != photo.shown_mask_size;
        if (resized && (!photo.fit_only_composed || (photo.update && !photo.shown_photo_size.isEmpty())))
            emit announce.current_step_reached(step, photo);
        return;
    }
    case current_step::auto_save:
        if (photo.auto_save)
            outputs.auto_save();
        return;
    case current_step::composite_view:
        if (!pipeline.image_input_rotated.empty() && !pipeline.image_mask_rotated.empty() &&
            pipeline.image_mask_rotated.size() == pipeline.image_input_rotated.size())
            emit announce.current_step_reached(step, photo);
        return;
    case current_step::navigator_fit:
        emit announce.current_step_reached(step, photo);
        return;
    case current_step::known_file:
        newcomers.note_known(photo.path);
        return;
    case current_step::colour_tables:
        emit announce.current_step_reached(step, photo);
        return;
    case current_step::tag_confirmation:
        if (photo.tags_provisional)
            confirm_tags_later(photo.path, photo.identity, photo.ignore_orientation);
        return;
    case current_step::next_step_readied:
    {
        // A folder run (a save or the AI masks of a folder) visits each photo
        // once: nothing is readied for a step it does not take.
        const vel::photo_image& shown = pipeline.image_input;
        if (!shown.empty() && !outputs.collects_run_summary())
            vel::next_step::ready_after_open(std::size_t(shown.size_in_bytes()), shown.width(), shown.height());
        return;
    }
    case current_step::optimizer_midrange:
        emit announce.current_step_reached(step, photo);
        return;
    case current_step::values_as_read:
        // Marked by hand: the new photo's control values are as its side
        // file (or the last photo) left them, whatever the panels did to
        // show them, unless kept edits were taken up: those are unsaved.
        // The read marked them before the panels showed them.
        pipeline.document.take_values_as_changed(brushes.showing_kept_edits());
        return;
    }
}
