// Stepping to the neighbouring photo or background of the folder.
#include "src/document/photo_browser.h"

#include <memory>

#include <QDir>
#include <QFileInfo>

#include "src/document/folder_listing.h"
#include "src/document/kept_photo_listing.h"
#include "src/document/next_step_ready.h"
#include "src/document/step_target.h"
#include "src/document/operation_guard.h"
#include "src/document/output_saver.h"
#include "src/document/retry_default.h"
#include "src/document/side_file_keeper.h"
#include "src/document/wait_beside.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/scope.h"
#include "toolkit/core/timer.h"
#include "toolkit/widgets/message_box.h"

namespace
{
using browser = vel::photo_browser;

bool begins_with_dot(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.'));
}

// The Retry/Cancel box of an empty or unreachable folder; true for Retry.
// A folder that comes back answers Retry, but only the first box of a
// stepping defaults to it.
bool ask_retry_empty_folder(const QString& folder, int failed_retries)
{
    const int answer = zev::message_box::critical(
        nullptr, browser::tr("Error: Empty directory: %1").arg(folder),
        browser::tr("Can't step through a directory that is empty or can't be reached:\n") + QLatin1Char('"') +
            folder + QLatin1Char('"') + browser::tr("\nDoes it still exist? Is the drive plugged in / reachable?"),
        QMessageBox::Retry | QMessageBox::Cancel, vel::retry_default(true, failed_retries));
    return answer == QMessageBox::Retry;
}
}  // namespace

void vel::photo_browser::set_photo_folder(const QString& folder)
{
    take_photo_folder(folder.isEmpty() ? QString() : vel::join_dir(folder));
    folder_photo = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

bool vel::photo_browser::photo_next_or_prev(folder_step_parts parts, vel::step_direction direction)
{
    const bool load_image = parts.testFlag(folder_step::read_photo);
    const bool update = parts.testFlag(folder_step::update_images);
    const bool store_brush = parts.testFlag(folder_step::store_brush);
    const bool with_brush = parts.testFlag(folder_step::with_brush);
    if (operations.refuses(vel::operation_request::folder_step))
        return false;
    const vel::operation_guard::scope operation(operations, vel::operation::folder_step);
    zev::timer timer("photo_next_or_prev");
    vel::next_step::drop();
    // A read of the step's target made ahead is given up on every way out
    // of the step that did not take it.
    const zev::scope_exit drop_read_ahead([this] { step_read.forget(); });
    const bool auto_save_after = read_setting(stored, vel::setting::auto_save_only_when_loading);
    QString target;
    int empty_folder_retries = 0;
    for (;;)
    {
        const QString current = editing.photo_path();
        if (current.isEmpty())
            return false;
        const bool current_hidden = begins_with_dot(current);
        const auto target_in = [&](const std::set<QString>& listed) {
            const bool past_failed = step_from.shown == current && step_from.direction == direction &&
                                     !step_from.failed.isEmpty() && listed.count(step_from.failed) != 0;
            return vel::step_target(listed, past_failed ? step_from.failed : current, direction,
                                    [current_hidden](const QString& file) {
                                        return current_hidden || !begins_with_dot(file);
                                    });
        };
        // The photo the step goes to is read while the side file of the one
        // left is written: reading writes nothing, and the read counts only
        // when the step goes to that photo and it is still the file read.
        if (load_image)
            read_step_target_ahead(current, target_in);
        // Cancel in the side file's box: no step, the photo keeps its edits.
        if ((store_brush || !with_brush) && !brushes.save_before_leaving().may_leave())
            return false;
        if (load_image && !auto_save_after)
            outputs.auto_save();
        take_photo_folder(vel::join_dir(QFileInfo(current).absolutePath()));
        folder_photo = QFileInfo(current).absolutePath();
        // The listing the strip shows, read again only when the folder changed.
        target = target_in(vel::kept_photo_files(photo_dir).files);
        step_from = {};
        if (target.isEmpty())
        {
            if (ask_retry_empty_folder(photo_dir, empty_folder_retries++))
                continue;
            return false;
        }

        const QSize photo_size = pipeline.image_input_rotated.size();
        const QSize mask_size = pipeline.image_mask_rotated.size();
        const QString outgoing_field = current;
        editing.set_photo_path(target);
        if (!load_image)
            break;

        // The outgoing photo goes to the buffer when the incoming one is
        // read; first only when it is the one to read again.
        if (target == pipeline.editing.loaded_photo_path())
            host.buffer_current_photo();
        zev::timer load_timer("load photo");
        vel::photo_image incoming;
        vel::picture_identity incoming_identity;
        incoming = take_buffered_photo(target, incoming_identity);
        if (!incoming.empty())
            load_timer.name += " from buffered images";
        else
        {
            const bool ignore_orientation = editing.edits().ignore_orientation;
            const vel::early_take ahead =
                step_read.take(target, ignore_orientation, false, incoming, incoming_identity, nullptr);
            step_read.forget();
            if (ahead != vel::early_take::taken &&
                !read_photo_after_early(target, ahead, ignore_orientation, incoming, incoming_identity, nullptr))
            {
                // Cancel: the outgoing photo stays current, path field included,
                // so that its edits go on to its own side file, and its tile
                // keeps the frame; the next step starts from the file that
                // failed.
                editing.set_photo_path(outgoing_field);
                step_from = {target, outgoing_field, direction};
                repaint_thumbnails();
                return false;
            }
            load_timer.name += " from drive";
        }
        if (incoming.empty())
            continue;  // the target became a folder: step on from it
        vel::becoming_current photo(target, incoming, incoming_identity);
        photo.with_brush = with_brush;
        photo.update = update;
        photo.auto_save = auto_save_after;
        photo.shown_photo_size = photo_size;
        photo.shown_mask_size = mask_size;
        make_current(vel::step_road, photo);
        return true;
    }
    // Without reading the photo only the path field and the brush move on.
    vel::photo_image unread;
    vel::becoming_current photo(target, unread, vel::picture_identity());
    photo.with_brush = with_brush;
    photo.update = update;
    make_current(vel::unread_step_road, photo);
    return true;
}

void vel::photo_browser::read_step_target_ahead(const QString& current,
                                               const std::function<QString(const std::set<QString>&)>& target_in)
{
    step_read.forget();
    // Only from a listing at hand: a folder that has to be listed first is
    // listed once, after the side file, as the step always did.
    const vel::kept_photo_listing* listing =
        vel::kept_photo_files_at_hand(vel::join_dir(QFileInfo(current).absolutePath()));
    if (listing == nullptr)
        return;
    const QString target = target_in(listing->files);
    // The photo shown, or one the buffer keeps, is not read.
    if (target.isEmpty() || target == current || target == pipeline.editing.loaded_photo_path() ||
        host.buffers_photo(target))
        return;
    step_read.start(target, editing.edits().ignore_orientation, false);
}

bool vel::photo_browser::step_photo(vel::step_direction direction)
{
    pipeline.hold_image_updates();
    // The step ends in one composition, the one it asks on its way or, for
    // a step refused or cancelled, of the photo still shown.
    pipeline.keep_held_update();
    bool stepped = false;
    const zev::scope_exit finish([this, &stepped] {
        const bool brush_unsaved = pipeline.document.planes_changed();
        const bool state_unsaved = pipeline.document.values_changed();
        emit announce.photo_step_end_reached();
        // Marked by hand: a step that went leaves the new photo as read
        // (kept edits taken up excepted); a step refused or cancelled leaves
        // the photo it stayed on as unsaved as it was, whatever the step
        // touched on its way. The read's own marks came before the step's
        // last work, which is no edit either.
        const bool kept_edits = stepped && brushes.showing_kept_edits();
        pipeline.document.take_as_changed(stepped ? kept_edits : brush_unsaved, stepped ? kept_edits : state_unsaved);
        if (pipeline.release_image_updates())
            services.update_images(false);
    });
    stepped = photo_next_or_prev(vel::full_folder_step, direction);
    return stepped;
}

bool vel::photo_browser::photo_next(folder_step_parts parts)
{
    return photo_next_or_prev(parts, vel::step_direction::next);
}

bool vel::photo_browser::photo_prev(folder_step_parts parts)
{
    return photo_next_or_prev(parts, vel::step_direction::previous);
}

bool vel::photo_browser::mask_next_or_prev(folder_step_parts, vel::step_direction)
{
    return false;
}

bool vel::photo_browser::mask_next(folder_step_parts parts)
{
    return mask_next_or_prev(parts, vel::step_direction::next);
}

bool vel::photo_browser::mask_prev(folder_step_parts parts)
{
    return mask_next_or_prev(parts, vel::step_direction::previous);
}

void vel::photo_browser::background_next_or_prev(vel::step_direction direction)
{
    const QString current = editing.edits().background_path;
    if (current.isEmpty())
        return;
    emit announce.background_step_begins();
    const QString folder = current.left(current.lastIndexOf(QLatin1Char('/')) + 1);
    for (int failed_retries = 0;; ++failed_retries)
    {
        // Listed beside the window: a folder that does not answer by the
        // deadline is one that cannot be reached; Cancel in the wait ends
        // the step.
        const auto listed = std::make_shared<std::set<QString>>();
        bool cancelled = false;
        const bool answered = vel::wait_beside(tr("Listing the folder \"%1\".").arg(QDir(folder).absolutePath()),
                                               [listed, folder] { *listed = vel::list_photo_files(folder); },
                                               &cancelled);
        if (cancelled)
            return;
        if (answered)
            folder_background_files.insert(listed->begin(), listed->end());
        if (answered && !folder_background_files.empty())
            break;
        if (!ask_retry_empty_folder(QDir(folder).absolutePath(), failed_retries))
            return;
    }
    if (folder_background_files.count(current) == 0)
    {
        zev::message_box::critical(
            nullptr, tr("Error: Couldn't step through the background images"),
            tr("Couldn't step through the background images. Try reloading a background image."), QMessageBox::Ok);
        return;
    }
    const QString target = vel::step_target(folder_background_files, current, direction);
    const QSize shown_size = pipeline.image_background_loaded.size();
    vel::photo_image incoming;
    if (!read_background_file(target, incoming))
        return;
    pipeline.image_background_loaded = std::move(incoming);
    pipeline.background_dirty = true;
    editing.set_edit(&vel::photo_edits::background_path, target);
    // Remembered only once read, as every opened background is.
    write_setting(stored, vel::setting::settings_file_last_background, target);
    editing.set_background(vel::background_kind::image);
    services.repaint_main_view();
    emit announce.stepped_background_loaded(pipeline.image_background_loaded.size() != shown_size);
    pipeline.update_lo_hi_colors();
}

void vel::photo_browser::background_next()
{
    background_next_or_prev(vel::step_direction::next);
}

void vel::photo_browser::background_prev()
{
    background_next_or_prev(vel::step_direction::previous);
}
