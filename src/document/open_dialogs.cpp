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
}  // namespace

void MainWindow::open_photo()
{
    if (operations.refuses(vel::operation_request::open_photo))
        return;
    if (!stored_setting(QStringLiteral("auto_save_only_when_loading")).toBool())
        outputs.auto_save();
    const QSize photo_size = image_input_rotated.size();
    const QSize mask_size = image_mask_rotated.size();
    QString start = vel::join_dir(stored_setting(QStringLiteral("path_photo")).toString());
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
    store_setting(QStringLiteral("path_photo"), photo_dir);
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
    if (operations.refuses(vel::operation_request::open_background))
        return;
    zev::timer timer("open background");
    QString start = stored_setting(QStringLiteral("path_background")).toString();
    // The photo folder it defaults to is kept without the closing "/".
    if (!start.isEmpty() && !start.endsWith(QLatin1Char('/')))
        start = vel::join_dir(start);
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
