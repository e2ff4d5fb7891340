// The open dialogs of the photo and background panels.
#include "src/window/main_window.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include "src/document/folder_listing.h"
#include "toolkit/core/timer.h"
#include "toolkit/files/image_file_types.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/dialogs.h"

namespace
{
QString pictures_folder()
{
    return vel::join_dir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

QString image_filter()
{
    return MainWindow::tr("All Supported Image Files") + QStringLiteral(" (") +
           zev::image_file_extensions().join(QLatin1Char(' ')) + QLatin1Char(')');
}

// A name that no folder has: the photo dialog's first start folder.
const char* const no_folder = "qzvkxwjqpmbtrnhgfdsalkjzxvmnbqwe";
}  // namespace

void MainWindow::open_photo()
{
    if (refuses_request("Opening a photo"))
        return;
    if (!settings.value(QStringLiteral("auto_save_only_when_loading"), false).toBool())
        auto_save();
    const QSize photo_size = image_input_rotated.size();
    const QSize mask_size = image_mask_rotated.size();
    QString start = vel::join_dir(settings.value(QStringLiteral("path_photo"), QString::fromLatin1(no_folder)).toString());
    if (!QDir(start).exists())
        start = pictures_folder();
    const QString chosen = zev::get_open_file_name(this, tr("Open Photo"), start, image_filter());
    if (chosen.isEmpty())
        return;
    if (!brushes.save_brush_or_ask())
        return;
    if (!photo_dir.isEmpty())
        watcher.removePath(photo_dir);
    photo_dir = vel::join_dir(QFileInfo(chosen).absolutePath());
    newcomers.add_watched_directory(photo_dir, 10);
    settings.setValue(QStringLiteral("path_photo"), photo_dir);
    load_photo(chosen, true, true, true, true);
    if ((image_input_rotated.size() != photo_size || image_mask_rotated.size() != mask_size) && b_zoom_fit != nullptr)
    {
        QPointer<zev::button_dark> fit = b_zoom_fit;
        QTimer::singleShot(0, this, [fit] {
            if (fit)
                fit->click();
        });
    }
    refresh_known_files();
}

void MainWindow::open_background()
{
    if (refuses_request("Opening a background"))
        return;
    zev::timer timer("open background");
    const QString photo_path = settings.value(QStringLiteral("photo_path"), pictures_folder()).toString();
    QString start = settings.value(QStringLiteral("path_background"), photo_path).toString();
    if (!QDir(start).exists())
        start = pictures_folder();
    const QString chosen = zev::get_open_file_name(this, tr("Open Background"), start, image_filter());
    // A background that was not read leaves the photo's own background shown.
    if (!load_background(chosen, true, true))
        return;
    QPointer<zev::button_dark> image_button = b_background_image;
    QTimer::singleShot(5, this, [image_button] {
        if (image_button)
            image_button->click();
    });
}
