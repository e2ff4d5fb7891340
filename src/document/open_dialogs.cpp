// The open dialogs of the photo and background panels.
#include "src/document/photo_browser.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "src/document/folder_listing.h"
#include "src/document/newcomer_watch.h"
#include "src/document/operation_guard.h"
#include "src/document/output_saver.h"
#include "src/document/path_look.h"
#include "src/document/side_file_keeper.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/timer.h"
#include "toolkit/files/image_file_types.h"
#include "toolkit/widgets/dialogs.h"

namespace
{
QString pictures_folder()
{
    return vel::join_dir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

QString image_filter()
{
    return vel::photo_browser::tr("All Supported Image Files") + QStringLiteral(" (") +
           zev::image_file_extensions().join(QLatin1Char(' ')) + QLatin1Char(')');
}
}  // namespace

void vel::photo_browser::open_photo()
{
    if (operations.refuses(vel::operation_request::open_photo))
        return;
    if (!read_setting(stored, vel::setting::auto_save_only_when_loading))
        outputs.auto_save();
    const QSize photo_size = pipeline.image_input_rotated.size();
    const QSize mask_size = pipeline.image_mask_rotated.size();
    // The folder of the last photo opened here ("path_photo"), else the
    // Pictures folder, else the home folder: never the working folder the
    // program was started in, where Qt's dialog goes when the folder it is
    // given is not there (a new user's Pictures).
    QString start;
    if (stored.settings.contains(vel::setting::path_photo.name()))
    {
        const QString folder = read_setting(stored, vel::setting::path_photo);
        if (!folder.isEmpty())
            start = vel::dialog_start_folder(vel::join_dir(folder), QString());
    }
    if (start.isEmpty())
        start = vel::dialog_start_folder(pictures_folder(), vel::join_dir(QDir::homePath()));
    const QString chosen = zev::get_open_file_name(services.window_widget(), tr("Open Photo"), start, image_filter());
    if (chosen.isEmpty())
        return;
    if (!brushes.save_before_leaving().may_leave())
        return;
    if (!photo_dir.isEmpty())
        newcomers.stop_watching(photo_dir);
    take_photo_folder(vel::join_dir(QFileInfo(chosen).absolutePath()));
    newcomers.add_watched_directory(photo_dir, 10);
    write_setting(stored, vel::setting::path_photo, photo_dir);
    load_photo(chosen, vel::full_photo_load);
    // The load fits a photo of another size than the last; the first photo
    // of a window that had none is fitted here.
    if (photo_size.isEmpty() &&
        (pipeline.image_input_rotated.size() != photo_size || pipeline.image_mask_rotated.size() != mask_size))
        emit announce.first_photo_loaded();
    newcomers.refresh_known_files();
}

void vel::photo_browser::open_background()
{
    if (operations.refuses(vel::operation_request::open_background))
        return;
    zev::timer timer("open background");
    QString start = read_setting(stored, vel::setting::path_background);
    // The photo folder it defaults to is kept without the closing "/".
    if (!start.isEmpty() && !start.endsWith(QLatin1Char('/')))
        start = vel::join_dir(start);
    start = vel::dialog_start_folder(start, pictures_folder());
    const QString chosen = zev::get_open_file_name(services.window_widget(), tr("Open Background"), start, image_filter());
    // A background that was not read leaves the photo's own background shown.
    if (!load_background(chosen, true, true))
        return;
    emit announce.chosen_background_loaded();
}
