// Saving the output: the composite rendered at the photo's full size, shaped
// by the output settings and written once per enabled format under the
// output base path, each over nothing but a file of the photo's own.
#include "src/document/output_saver.h"

#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "src/document/kept_photo_listing.h"
#include "src/document/output_guard.h"
#include "src/document/output_names.h"
#include "src/document/output_writing.h"
#include "src/document/shown_photo.h"
#include "src/document/wait_beside.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/output_composition.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/scope.h"
#include "toolkit/core/timer.h"
#include "toolkit/widgets/message_box.h"

vel::output_host::~output_host() = default;

bool vel::output_saver::save(QString path, bool ask_before_replacing)
{
    zev::timer timer("save");
    // The output shows what the controls show, changes still waiting
    // included.
    editing.settle_held_changes();
    const QString photo = editing.photo_path();
    if (!ready_output_path(path, photo))
        return false;
    vel::view_image composite;
    vel::photo_image output;
    compose_output(path, composite, output, timer);
    if (saving_cancelled())
        return false;

    QCoreApplication::processEvents();
    zev::scope_exit tell_left_out_at_end([this] { tell_left_out(); });
    const bool mark_unanswered = !mark_output(output, photo);
    bool all_written = true;
    // Nothing to write is no fault of the folder: the box says what is missing.
    const bool nothing_to_write = output.empty() || output.width() == 0;
    // Without the mark an output would not be known as the photo's own.
    if (!nothing_to_write && mark_unanswered)
    {
        all_written = false;
        report_unwritten_output(photo, vel::output_write::unanswered);
    }
    if (nothing_to_write)
    {
        all_written = false;
        tell_nothing_to_write(composite, photo, path);
    }
    // Shared with the writes beside the window, which may outlive their wait.
    const auto written_output = std::make_shared<const vel::photo_image>(std::move(output));
    if (!nothing_to_write && !mark_unanswered)
    {
        const std::optional<bool> written = write_planned_outputs(written_output, path, photo, ask_before_replacing);
        if (!written)
            return false;
        if (!*written)
            all_written = false;
    }
    timer.checkpoint("actual saving");
    if (all_written)
    {
        // The outputs not saved before are told; this save is whole again.
        if (outputs_not_saved != 0)
        {
            outputs_not_saved = 0;
            emit announce.outputs_not_saved_changed(0);
        }
    }
    advance_saving_progress();
    return all_written;
}

bool vel::output_saver::ready_output_path(QString& path, const QString& photo)
{
    // The output of a photo whose bytes could not be pinned would be marked
    // as whichever picture comes to be at its path.
    const QString unpinned = photo.isEmpty() ? QString() : shown.writes_refused_why(photo);
    if (!unpinned.isEmpty())
    {
        refuse_unpinned_output(photo, unpinned);
        return false;
    }
    const QString output_folder = QDir::cleanPath(path.isEmpty() ? editing.output_folder() : QFileInfo(path).absolutePath());
    if (collects_run_summary() && unanswered_output_folders.count(output_folder) != 0)
    {
        report_missing_output_folder(
            photo, tr("the drive of \"%1\" did not answer earlier in this run").arg(output_folder));
        advance_saving_progress();
        return false;
    }
    if (path.isEmpty())
    {
        QString why;
        bool unanswered = false;
        if (!host.ready_output_folder(why, unanswered))
        {
            // The run's later photos are not saved into a folder whose drive
            // held the look: each would wait out the deadline again.
            if (unanswered)
                unanswered_output_folders.insert(output_folder);
            report_missing_output_folder(photo, why);
            advance_saving_progress();
            return false;
        }
        // The folder is the effective one now: the paths alone give the
        // name, and the drive is not asked again on the window's thread.
        path = vel::output_base_path(editing.output_folder(), editing.photo_path(),
                                     read_setting(stored, vel::setting::settings_file_postfix), false);
    }
    return true;
}

void vel::output_saver::compose_output(QString& path, vel::view_image& composite, vel::photo_image& output,
                                       zev::timer& timer)
{
    vel::photo_image& image_input_rotated = pipeline.image_input_rotated;
    pipeline.border_shrink(false, true);
    timer.checkpoint("A");
    QCoreApplication::processEvents();

    if (!image_input_rotated.empty() && image_input_rotated.width() > 0)
    {
        composite = vel::view_image(image_input_rotated.width(), image_input_rotated.height(), true);
        auto params = pipeline.default_parameters(vel::view_mode::composite);
        params->image_result = &composite;
        params->crop = QRectF(pipeline.document.crop().toRect());
        params->overlay = false;
        services.update_images(params, false);
    }
    timer.checkpoint("update_images");
    QCoreApplication::processEvents();

    if (!composite.empty() && composite.width() > 0)
    {
        if (vel::is_image_background(editing.background()))
            pipeline.save_with_background(output, path, composite);
        else
            pipeline.save_without_background(output, path, composite);
    }
    timer.checkpoint("B");
}

bool vel::output_saver::mark_output(vel::photo_image& output, const QString& photo)
{
    // The mark tells this photo's outputs from other files when it is
    // deleted; it names the picture shown, whatever the file is now.
    bool mark_unanswered = false;
    if (!photo.isEmpty())
    {
        brushes.check_shown_photo_before_saving();
        // The mark names the photo by its whole path, which asks its drive:
        // beside the window.
        const auto marked = std::make_shared<exif_tag_map>(output.tags);
        const QString fingerprint = shown.read_fingerprint_of(photo);
        vel::job_beside mark([marked, photo, fingerprint] { vel::add_output_mark(*marked, photo, fingerprint); });
        if (mark.wait(tr("Looking at the photo \"%1\".").arg(QDir::toNativeSeparators(photo)), nullptr,
                      vel::write_quiet))
            output.tags = *marked;
        else
            mark_unanswered = true;
    }
    return !mark_unanswered;
}

void vel::output_saver::tell_nothing_to_write(const vel::view_image& composite, const QString& photo,
                                              const QString& path)
{
    const bool no_photo = composite.empty() || composite.width() == 0;
    qWarning("%s: Nothing saved for '%s': %s.", Q_FUNC_INFO, qUtf8Printable(photo),
             no_photo ? "no photo is loaded" : "the output size and border leave no room for the photo");
    tell_not_saved(tr("Error"),
                   no_photo ? tr("There's no output image which could be saved.\nYou need to load a photo first.")
                            : tr("There's no output image which could be saved.\nThe output size and border "
                                 "leave no room for the photo."),
                   path,
                   no_photo ? tr("not saved, no photo is loaded")
                            : tr("not saved, the output size and border leave no room for the photo"));
}

std::optional<bool> vel::output_saver::write_planned_outputs(
    const std::shared_ptr<const vel::photo_image>& written_output, QString path, const QString& photo,
    bool ask_before_replacing)
{
    // Each format is written whole through a temporary of its own and
    // renamed into place before the next is begun: a save that stops at one
    // format (a failure, a Cancel) leaves the formats written before it.
    const std::vector<vel::planned_output> planned_list = vel::planned_outputs(path, stored.settings);
    QStringList written;
    const auto not_written_from = [&planned_list](std::size_t index) {
        QStringList rest;
        for (std::size_t later = index; later < planned_list.size(); ++later)
            rest << planned_list[later].path;
        return rest;
    };
    // The partner hears of the outputs written once the save has not been
    // cancelled: a Cancel stops the save without a notice.
    const auto announce_written = [this, &written] {
        for (int each = 0; each < written.size(); ++each)
            emit announce.output_written();
    };
    bool all_written = true;
    for (std::size_t index = 0; index < planned_list.size(); ++index)
    {
        const vel::planned_output& planned = planned_list[index];
        // A Cancel of the saving dialog while a format was written stops the
        // save before the next one.
        if (index > 0 && saving_cancelled())
        {
            qWarning("%s: The save of '%s' was cancelled before '%s'.", Q_FUNC_INFO, qUtf8Printable(photo),
                     qUtf8Printable(planned.path));
            report_unwritten_output(planned.path, vel::output_write::cancelled, written, not_written_from(index));
            return std::nullopt;
        }
        const vel::output_format& format = *planned.format;
        const QString extension = QLatin1String(format.extension);
        int quality = -1;
        int mode = 1;
        if (extension == QLatin1String(".png"))
        {
            const int compression =
                vel::read_setting(stored, vel::setting::settings_format_png_compression);
            quality = compression == 0 ? 100 : compression == 1 ? 0 : 11 * compression;
            mode = compression <= 1 ? 2 : 1;
        }
        else if (extension == QLatin1String(".jpg"))
            quality = vel::read_setting(stored, vel::setting::settings_format_jpeg_quality);
        const QString file = planned.path;

        // Only a file of this photo's own is replaced; another is left out.
        bool look_unanswered = false;
        if (!may_write_output(file, photo, ask_before_replacing, &look_unanswered))
        {
            all_written = false;
            if (look_unanswered)
            {
                // The drive held the look: the write would fare no better.
                unanswered_output_folders.insert(QFileInfo(file).absolutePath());
                report_unwritten_output(file, vel::output_write::unanswered, written, not_written_from(index));
                announce_written();
                return false;
            }
            continue;
        }

        // An output written into the photo folder, by whatever path, is no
        // newcomer for the watch: it is known under the name the folder's
        // listing gives it.
        emit announce.output_to_be_written(file);
        // The write's box says what this save has written and what a Cancel
        // leaves unwritten.
        QString what = tr("Writing \"%1\".").arg(QFileInfo(file).fileName());
        const QString formats = vel::formats_written_and_not(written, not_written_from(index), true);
        if (!formats.isEmpty())
            what += QLatin1Char('\n') + formats;
        const vel::output_write result = vel::write_output_beside(written_output, file, quality, mode, what);
        vel::note_own_photo_write(file);
        if (result != vel::output_write::written)
        {
            if (result == vel::output_write::unanswered)
                unanswered_output_folders.insert(QFileInfo(file).absolutePath());
            report_unwritten_output(file, result, written, not_written_from(index));
            if (result == vel::output_write::cancelled)
                return std::nullopt;
            announce_written();
            return false;
        }
        // Its stamp and the photo's whole path ask the drives: beside the
        // window, waited for briefly (the note is kept under a lock of its
        // own; one that ends late is still noted).
        const QString fingerprint = shown.read_fingerprint_of(photo);
        vel::job_beside note([file, photo, fingerprint] { vel::note_written_for(file, photo, fingerprint); });
        note.wait_quietly(vel::write_quiet);
        written << file;
    }
    // A Cancel while the last format was written leaves it in place, and
    // the save stops as after any other: without a notice.
    if (!written.isEmpty() && saving_cancelled())
    {
        qWarning("%s: The save of '%s' was cancelled after '%s'.", Q_FUNC_INFO, qUtf8Printable(photo),
                 qUtf8Printable(written.last()));
        return std::nullopt;
    }
    announce_written();
    return all_written;
}
