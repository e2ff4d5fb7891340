#include "src/document/shown_photo.h"

#include <memory>

#include <QFileInfo>

#include "src/document/output_saver.h"
#include "src/document/side_file_keeper.h"
#include "src/document/wait_beside.h"
#include "src/document/window_services.h"
#include "src/pipeline/mask_pipeline.h"
#include "toolkit/widgets/message_box.h"


const vel::editing_state& vel::shown_photo::editing() const
{
    return pipeline.editing;
}

QString vel::shown_photo::read_fingerprint_of(const QString& photo) const
{
    if (photo.isEmpty() || pipeline.image_input.empty() || photo != editing().loaded_photo_path())
        return QString();
    return editing().loaded_photo_identity().fingerprint;
}

QString vel::shown_photo::writes_refused_why(const QString& photo) const
{
    const vel::picture_identity& read = editing().loaded_photo_identity();
    if (photo.isEmpty() || pipeline.image_input.empty() || photo != editing().loaded_photo_path() ||
        !read.file.exists() || read.pinned())
        return QString();
    return tr("it kept changing while it was read, so which picture it is cannot be told; open it again once it "
              "stays the same");
}

bool vel::shown_photo::photo_gone(const QString& photo) const
{
    if (photo.isEmpty() || pipeline.image_input.empty() || photo != editing().loaded_photo_path() ||
        !editing().loaded_photo_identity().file.exists())
        return false;
    const QFileInfo now(photo);
    return !now.exists() && !now.isSymLink();
}

vel::shown_photo::shown_photo_state vel::shown_photo::shown_photo_on_disk()
{
    if (pipeline.image_input.empty() || editing().loaded_photo_path().isEmpty())
        return shown_photo_state::unknown;
    // A photo placed without a read (the partner's pixels, a test) has no
    // identity to compare.
    if (!editing().loaded_photo_identity().file.exists())
        return shown_photo_state::not_read;
    const vel::file_identity now = vel::file_identity::of(editing().loaded_photo_path());
    if (!now.exists())
    {
        const QFileInfo entry(editing().loaded_photo_path());
        return entry.exists() || entry.isSymLink() ? shown_photo_state::replaced : shown_photo_state::gone;
    }
    const vel::file_identity& read = editing().loaded_photo_identity().file;
    if (now == read || (image_input_seen_unchanged.first == read && now == image_input_seen_unchanged.second))
        return shown_photo_state::same;
    // Touched, or written over: only its bytes tell.
    const auto still = std::make_shared<bool>(false);
    const vel::picture_identity shown = editing().loaded_photo_identity();
    const QString path = editing().loaded_photo_path();
    if (!vel::wait_beside(tr("Reading \"%1\" to see whether it changed.").arg(QFileInfo(path).fileName()),
                          [still, shown, path] { *still = vel::picture_still_at(shown, path); }))
        return shown_photo_state::unknown;
    if (*still)
    {
        // The same bytes: later checks need not read them again.
        image_input_seen_unchanged = {shown.file, now};
        return shown_photo_state::same;
    }
    return shown_photo_state::replaced;
}

void vel::shown_photo::tell_photo_changed_on_disk()
{
    const QString photo = editing().loaded_photo_path();
    const QString told = photo + QLatin1Char('\n') + editing().loaded_photo_identity().fingerprint;
    if (told == photo_change_told)
        return;
    photo_change_told = told;
    qWarning("'%s' changed on disk since it was read: its edits and outputs are saved as those of the picture "
             "shown (%s); the file now there opens as another picture.",
             qUtf8Printable(photo), qUtf8Printable(editing().loaded_photo_identity().fingerprint));
    if (outputs.collects_run_summary())
    {
        outputs.add_summary_line(
            tr("- %1: changed on disk since it was read; saved as the picture that was shown").arg(photo));
        return;
    }
    if (brushes.unattended())
        return;
    zev::message_box::warning(
        services.window_widget(), tr("Photo changed on disk"),
        tr("The photo\n\"%1\"\nchanged on disk since it was opened: another picture is there now.\nThe edits and "
           "outputs of the picture shown are saved as that picture's; the file now there opens as another "
           "picture when you open it.")
            .arg(photo),
        QMessageBox::Ok);
}

void vel::shown_photo::check_shown_photo_before_saving()
{
    if (shown_photo_on_disk() == shown_photo_state::replaced)
        tell_photo_changed_on_disk();
}
