// Opening a background.
#include "src/document/photo_browser.h"

#include <optional>

#include <QDateTime>
#include <QFileInfo>

#include "src/document/background_fit.h"
#include "src/document/brush_record.h"
#include "src/document/folder_listing.h"
#include "src/document/photo_path_kind.h"
#include "src/document/load_marker.h"
#include "src/document/output_saver.h"
#include "src/document/wait_beside.h"
#include "src/document/path_look.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/timer.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/image/load.h"
#include "toolkit/widgets/message_box.h"

namespace vel
{
photo_placement fit_photo_into(QSize photo, QSize background)
{
    photo_placement placement;
    if (photo.isEmpty() || background.isEmpty())
        return placement;
    const float rh = float(photo.height()) / float(background.height());
    const float rw = float(photo.width()) / float(background.width());
    const float k = float(background.width()) / float(photo.width());
    if (rh > rw)
    {
        placement.scale = rw / rh;
        placement.shift_x = int(float(background.width() / 2) - float(photo.width()) * placement.scale * k * 0.5f);
    }
    else
        placement.shift_y = int(float(background.height() / 2) - float(photo.height()) * k * 0.5f);
    return placement;
}
}  // namespace vel

// Why a look at a background that nobody was asked about went unanswered.
QString vel::photo_browser::unanswered_look(bool cancelled)
{
    if (cancelled)
        return tr("Couldn't open it: cancelled");
    return tr("Couldn't open it: %1").arg(zev::did_not_answer_within(tr("the drive"), vel::outside_read_wait()));
}

bool vel::photo_browser::read_background_file(const QString& path, vel::photo_image& image,
                                              const char* load_marker_key)
{
    // Nobody at the window asked for it (the partner's command or run, the
    // start of a window the partner drives): no box would be answered, and
    // one would hold the partner's questions and its Quit. The failure goes
    // to the answer, the run's summary or the log, and the background is
    // left out.
    const auto told_unasked = [this, &path](const QString& why) {
        return outputs.tell_unasked_load_failure(path, why);
    };
    // Looked at beside the window; a drive that does not answer is told
    // here, with its Retry box, and never asked again on the window's
    // thread.
    vel::path_look look;
    for (int failed_retries = 0;; ++failed_retries)
    {
        bool cancelled = false;
        look = vel::look_at_path(path, tr("Looking at \"%1\".").arg(QFileInfo(path).fileName()), &cancelled);
        if (look.answered)
            break;
        if (told_unasked(unanswered_look(cancelled)))
            return false;
        if (!ask_retry_unanswered(path, failed_retries, cancelled))
            return false;
    }
    if (look.kind() == vel::photo_path_kind::file)
    {
        // A file that is there but that the reader refuses: one box with the
        // reader's reason; reading it again would not help.
        zev::forget_load_failure();
        {
            std::optional<vel::load_marker> reading;
            if (load_marker_key != nullptr)
                reading.emplace(stored.settings, load_marker_key, path);
            image = vel::photo_image(path, false, false, true);
        }
        if (image.empty())
        {
            QString reason = zev::last_load_failure();
            if (reason.isEmpty())
                reason = tr("Can't load %1. It is not a picture that can be read.").arg(path);
            refused_background = background_file_state(path, look);
            if (told_unasked(reason))
                return false;
            zev::message_box::critical(nullptr, tr("Error: Can't load %1").arg(QFileInfo(path).fileName()), reason,
                                       QMessageBox::Ok);
            return false;
        }
    }
    // One that has become a folder ends the load like Cancel, quietly.
    else if (look.kind() == vel::photo_path_kind::folder)
        return false;
    // A missing path asks Retry or Cancel of a person.
    else if (told_unasked(tr("Couldn't open it: it does not exist or is not a file")))
        return false;
    else if (!read_photo_file(path, false, image, load_marker_key) || image.empty())
        return false;
    std::optional<vel::load_marker> marker;
    if (load_marker_key != nullptr)
        marker.emplace(stored.settings, load_marker_key, path);
    image.impl.convert_to_32_bits();
    host.aim_at_screen(image);
    return true;
}

void vel::photo_browser::fit_photo_into_background()
{
    if (pipeline.image_input_rotated.empty() || pipeline.image_background_loaded.empty())
        return;
    const vel::photo_placement placement =
        vel::fit_photo_into(pipeline.image_input_rotated.size(), pipeline.image_background_loaded.size());
    editing.set_photo_scale(placement.scale);
    editing.set_photo_shift(QPoint(placement.shift_x, placement.shift_y));
    editing.show_photo_shift();
}

QString vel::photo_browser::background_file_state(const QString& path, const vel::path_look& look)
{
    if (!look.answered)
        return QString();
    return QFileInfo(path).absoluteFilePath() + QLatin1Char('\n') + QString::number(look.stamp.size) +
           QLatin1Char('\n') + QString::number(look.stamp.modified.toMSecsSinceEpoch());
}

bool vel::photo_browser::load_recorded_background(const QString& path)
{
    // The same unreadable file, unchanged, was already refused with a box.
    // Looked at beside the window, and only while one is refused.
    if (!path.isEmpty() && editing.edits().background_path != path && !refused_background.isEmpty())
    {
        bool cancelled = false;
        const vel::path_look look =
            vel::look_at_path(path, tr("Looking at \"%1\".").arg(QFileInfo(path).fileName()), &cancelled);
        // A drive that does not answer is told as the reader tells it;
        // Retry reads it anew. Nobody is asked on the partner's roads.
        if (!look.answered &&
            (outputs.tell_unasked_load_failure(path, unanswered_look(cancelled)) ||
             !ask_retry_unanswered(path, 0, cancelled)))
            return false;
        if (look.answered && background_file_state(path, look) == refused_background)
        {
            qWarning("The background \"%s\" of the photo's side file is not read again: it could not be read.",
                     qUtf8Printable(path));
            return false;
        }
    }
    return load_background(path, true, false);
}

bool vel::photo_browser::load_background(QString path, bool update, bool fit_photo)
{
    if (path.isEmpty())
        return false;
    zev::timer timer("load_background");
    // Read first: a background that cannot be read changes nothing.
    vel::photo_image incoming;
    const bool reads = editing.edits().background_path != path;
    if (reads)
    {
        // The load note covers the read itself, not a box about it.
        if (!read_background_file(path, incoming, vel::background_load_marker))
            return false;
    }
    refused_background.clear();
    emit announce.background_arrived(update);
    write_setting(stored, setting::path_background, vel::join_dir(QFileInfo(path).absolutePath()));

    if (reads)
    {
        editing.set_edit(&vel::photo_edits::background_path, path);
        pipeline.image_background_loaded = std::move(incoming);
    }
    // Remembered only once read: the next start opens it again.
    write_setting(stored, setting::settings_file_last_background, path);
    pipeline.background_dirty = true;
    folder_background_files.clear();
    if (fit_photo)
        fit_photo_into_background();
    pipeline.window.commit_image_shift();
    emit announce.background_loaded();
    pipeline.update_lo_hi_colors();
    return true;
}

QSize vel::photo_browser::background_size() const
{
    if (!pipeline.image_background.empty())
        return pipeline.image_background.size();
    if (!pipeline.image_background_loaded.empty())
        return pipeline.image_background_loaded.size();
    return QSize();
}
