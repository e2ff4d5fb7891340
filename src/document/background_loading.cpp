// Opening a background, and the mask entry that reads nothing.
#include "src/window/main_window.h"

#include <optional>

#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>

#include "src/document/background_fit.h"
#include "src/document/folder_listing.h"
#include "src/document/load_marker.h"
#include "toolkit/core/timer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/image/load.h"
#include "toolkit/widgets/fader.h"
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

bool MainWindow::read_background_file(const QString& path, vel::photo_image& image, const char* load_marker_key)
{
    if (vel::kind_of_photo_path(path) == vel::photo_path_kind::file)
    {
        // A file that is there but that the reader refuses: one box with the
        // reader's reason; reading it again would not help.
        zev::forget_load_failure();
        {
            std::optional<vel::load_marker> reading;
            if (load_marker_key != nullptr)
                reading.emplace(settings, load_marker_key, path);
            image = vel::photo_image(path, false, false, true);
        }
        if (image.empty())
        {
            QString reason = zev::last_load_failure();
            if (reason.isEmpty())
                reason = tr("Can't load %1. It is not a picture that can be read.").arg(path);
            refused_background = background_file_state(path);
            zev::message_box::critical(nullptr, tr("Error: Can't load %1").arg(QFileInfo(path).fileName()), reason,
                                       QMessageBox::Ok);
            return false;
        }
    }
    // A missing path asks Retry or Cancel; one that has become a folder ends
    // the load like Cancel.
    else if (!read_photo_file(path, false, image, load_marker_key) || image.empty())
        return false;
    std::optional<vel::load_marker> marker;
    if (load_marker_key != nullptr)
        marker.emplace(settings, load_marker_key, path);
    image.impl.convert_to_32_bits();
    if (monitor_profile != nullptr)
        image.impl.create_transform(monitor_profile);
    return true;
}

bool MainWindow::load_mask(QString, bool, bool, bool, bool)
{
    return false;
}

void MainWindow::fit_photo_into_background()
{
    if (image_input_rotated.empty() || image_background_loaded.empty())
        return;
    const vel::photo_placement placement = vel::fit_photo_into(image_input_rotated.size(), image_background_loaded.size());
    photo.set_photo_scale(placement.scale);
    photo.set_photo_shift(placement.shift_x, placement.shift_y);
    photo.show_photo_shift(placement.shift_x, placement.shift_y);
}

QString MainWindow::background_file_state(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteFilePath() + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

bool MainWindow::load_recorded_background(const QString& path)
{
    // The same unreadable file, unchanged, was already refused with a box.
    if (!path.isEmpty() && background_field_text() != path && background_file_state(path) == refused_background)
    {
        qWarning("The background \"%s\" of the photo's side file is not read again: it could not be read.",
                 qUtf8Printable(path));
        return false;
    }
    return load_background(path, true, false);
}

bool MainWindow::load_background(QString path, bool update, bool fit_photo)
{
    if (path.isEmpty())
        return false;
    zev::timer timer("load_background");
    // Read first: a background that cannot be read changes nothing.
    vel::photo_image incoming;
    const bool reads = background_field_text() != path;
    if (reads)
    {
        // The load note covers the read itself, not a box about it.
        if (!read_background_file(path, incoming, vel::background_load_marker))
            return false;
    }
    refused_background.clear();
    background.reset_faders();
    if (view_mode <= vel::view_mode::background)
    {
        view_mode = vel::view_mode::composite;
        if (on_view_mode_button)
            on_view_mode_button(vel::view_mode::composite);
        if (update)
            update_images(false);
        repaint_views();
        repaint_and_fit_external_view();
        repaint();
    }
    store_setting(QStringLiteral("path_background"), vel::join_dir(QFileInfo(path).absolutePath()));

    if (reads)
    {
        set_background_field_text(path);
        image_background_loaded = std::move(incoming);
    }
    // Remembered only once read: the next start opens it again.
    store_setting(QStringLiteral("settings_file_last_background"), path);
    pipeline.background_dirty = true;
    folder_background_files.clear();
    if (fit_photo)
        fit_photo_into_background();
    commit_image_shift();
    background.show_image_type();
    pipeline.update_lo_hi_colors();
    return true;
}

QSize MainWindow::background_size() const
{
    if (!image_background.empty())
        return image_background.size();
    if (!image_background_loaded.empty())
        return image_background_loaded.size();
    return QSize();
}
