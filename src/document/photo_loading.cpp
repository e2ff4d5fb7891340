// Opening a photo: the size wait, the watched folder, the image buffer, the
// read with its Retry/Cancel box, the working photo and what depends on it.
#include "src/window/main_window.h"

#include <algorithm>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include "src/document/folder_listing.h"
#include "src/document/load_marker.h"
#include "src/document/output_guard.h"
#include "src/document/wait_beside.h"
#include "src/views/start_timeline.h"
#include "src/views/zev_graphics_view_navigation.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/timer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/message_box.h"

bool MainWindow::ask_retry_open(const QString& path)
{
    const QFileInfo info(path);
    const int answer = zev::message_box::critical(
        nullptr, tr("Error: Couldn't open %1").arg(info.baseName()),
        tr("Couldn't open: %1\nDoes it still exist? Is the drive plugged in / reachable?").arg(info.absoluteFilePath()),
        QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry);
    return answer == QMessageBox::Retry;
}

bool MainWindow::read_photo_file(const QString& path, bool ignore_orientation, vel::photo_image& image,
                                 const char* load_marker_key)
{
    for (;;)
    {
        const vel::photo_path_kind kind = vel::kind_of_photo_path(path);
        if (kind == vel::photo_path_kind::folder)
        {
            image = vel::photo_image();
            return true;
        }
        // FIFOs, devices and sockets would block the reader: they count as
        // unreadable, like a missing file.
        if (kind == vel::photo_path_kind::file)
        {
            {
                std::optional<vel::load_marker> marker;
                if (load_marker_key != nullptr)
                    marker.emplace(settings, load_marker_key, path);
                image = vel::photo_image(path, false, false, !ignore_orientation);
            }
            if (!image.empty())
                return true;
        }
        if (!ask_retry_open(path))
            return false;
    }
}

bool MainWindow::read_photo(const QString& path, bool ignore_orientation, vel::photo_image& image,
                            vel::picture_identity& identity)
{
    for (int attempt = 1;; ++attempt)
    {
        // The fingerprint is taken beside the decoder's read, from one open
        // file whose stamps did not change meanwhile.
        const auto identity_read = std::make_shared<vel::picture_identity>();
        vel::job_beside identity_job([identity_read, path] { *identity_read = vel::read_picture_identity(path); });
        if (!read_photo_file(path, ignore_orientation, image))
            return false;
        if (!identity_job.wait(tr("Reading \"%1\".").arg(QFileInfo(path).fileName())))
            return false;
        identity = *identity_read;
        // The file the decoder read between the stamps and the stamps now:
        // unchanged, the decoded bytes are the fingerprinted ones.
        if (image.empty() || vel::file_identity::of(path) == identity.file)
            return true;
        if (attempt == 3)
        {
            qWarning("'%s' kept changing while it was read; it is shown as last read, without a fingerprint.",
                     qUtf8Printable(path));
            identity.fingerprint.clear();
            return true;
        }
        qInfo("'%s' changed while it was read; it is read again.", qUtf8Printable(path));
    }
}

void MainWindow::build_working_photo()
{
    const vel::pipeline_controls controls = pipeline_controls_snapshot();
    pipeline.turn_working_photo(float(controls.rotation_dial) / 1000.0f + pipeline.auto_rotation,
                                controls.rotation_bilinear);
    if (!image_input_rotated.empty() && monitor_profile != nullptr)
        image_input_rotated.impl.create_transform(monitor_profile);
}

void MainWindow::load_photo(QString path, bool update, bool, bool with_brush, bool auto_save_allowed,
                            bool restore_auto_optimize)
{
    if (operations.refuses(vel::operation_request::load_photo))
        return;
    const vel::operation_guard::scope operation(operations, vel::operation::photo_load);
    if (path.isEmpty())
        return;
    zev::timer timer("void MainWindow::load_photo(QString, bool, bool, bool, bool)");
    const bool is_folder = QFileInfo(path).isDir();
    if (is_folder && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');

    // The window stays live while the file is still arriving; closing it
    // gives this load up.
    const auto seen = std::find_if(files_seen_at_start.begin(), files_seen_at_start.end(),
                                   [&path](const vel::seen_file& file) { return file.path == path; });
    const std::optional<vel::seen_file> seen_before =
        seen != files_seen_at_start.end() ? std::optional<vel::seen_file>(*seen) : std::nullopt;
    if (seen != files_seen_at_start.end())
        files_seen_at_start.erase(seen);
    if (!operations.photo_file_wait.run(path, 60000, seen_before ? &*seen_before : nullptr))
        return;
    timer.checkpoint("init");
    views::mark_start_step("photo: size wait");

    // The outgoing photo goes to the buffer when the incoming one is read;
    // first only when it is the one to read again.
    if (!image_input.empty() && path == image_input_path)
    {
        store_buffered_image(image_input, image_input_path, shown.image_input_identity, 0);
        timer.checkpoint("store buffered", int32_t(image_input.size_in_bytes()));
    }

    // The new photo is read beside the current one, which stays whole until
    // the read succeeds: Cancel leaves the outgoing photo current.
    vel::photo_image incoming;
    vel::picture_identity incoming_identity;
    {
        zev::timer load_timer("load photo");
        const bool ignore_orientation = photo.ignore_orientation_ticked();
        incoming = find_buffered_image(path, incoming_identity, 0);
        if (!incoming.empty())
            load_timer.name += " from buffered images";
        else
        {
            if (!read_photo(path, ignore_orientation, incoming, incoming_identity))
                return;
            load_timer.name += " from drive";
        }
        if (!incoming.empty())
            incoming.impl.convert_to_32_bits();
        replace_current_photo(std::move(incoming), path, incoming_identity);
        // Requests and strokes made for the outgoing photo no longer apply.
        pipeline.note_photo_loaded(path);
        ++photo_load_count;
        views::mark_start_step("photo: read");
        build_working_photo();
    }
    timer.checkpoint("load photo");
    views::mark_start_step("photo: working photo");
    update_optimizer_histogram();

    const QString folder = is_folder ? path : vel::join_dir(QFileInfo(path).absolutePath());
    photo_dir = folder;
    folder_photo = QDir(folder).absolutePath();
    if (folder != watched_photo_dir)
    {
        if (!watched_photo_dir.isEmpty())
            watcher.removePath(watched_photo_dir);
        watched_photo_dir = folder;
        refresh_known_files();
    }
    if (!watcher.directories().contains(folder, Qt::CaseSensitive))
        newcomers.add_watched_directory(folder, 10);
    const QFileInfo info(path);
    if (info.exists())
        set_photo_field_text(path);
    else if (info.absoluteDir().exists())
        set_photo_field_text(vel::join_dir(info.absolutePath()));
    else
        set_photo_field_text(path);
    if (!zev::named_parameter<bool>::get("vel_dont_save_settings", false))
        store_setting(QStringLiteral("settings_file_last_photo"), photo_field_text());
    timer.checkpoint("optimizer");

    if (!is_folder)
        vel::warn_of_shared_stem(path);
    if (with_brush)
    {
        brushes.load_brush(restore_auto_optimize, QString());
        timer.checkpoint("load_brush");
        views::mark_start_step("photo: brush");
    }
    update_output_file_name();
    if (update)
        update_images(false);
    views::mark_start_step("photo: composed");
    if (start_view_owed)
        restore_view();
    if (auto_save_allowed && stored_setting(QStringLiteral("auto_save_only_when_loading")).toBool())
        outputs.auto_save();

    if (!image_input_rotated.empty() && !image_mask_rotated.empty() &&
        image_mask_rotated.size() == image_input_rotated.size() && b_view_composite != nullptr)
    {
        // The switch need not compose again what this load has just composed
        // for the composite view; from another view it composes its own.
        if (update && view_mode == vel::view_mode::composite)
            ++composite_updates_to_skip;
        QPointer<zev::button_dark> button = b_view_composite;
        QTimer::singleShot(0, this, [button] {
            if (button)
                button->click();
        });
    }

    if (view_navigator != nullptr)
        view_navigator->fit_to_items();
    newcomers.known_photo_files.insert(path);
    newcomers.known_mask_files.insert(path);
    timer.checkpoint("A");
    calculate_icc_profile_lut();
    update_monitor_lut();
}
