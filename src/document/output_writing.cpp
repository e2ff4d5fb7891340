#include "src/document/output_writing.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "src/document/drive_room.h"
#include "src/document/output_saver.h"
#include "toolkit/core/leftover_sweep.h"
#include "toolkit/core/path_aside.h"
#include "src/document/wait_beside.h"
#include "src/pipeline/editing_state.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/files/image_save.h"
#include "toolkit/widgets/message_box.h"

namespace vel
{
output_write write_output_file(const photo_image& output, const QString& file, int quality, int mode)
{
    zev::sweep_leftover_temporaries_beside(QFileInfo(file).absolutePath());
    // A BMP holds no tags (ExifTool cannot write them): it is never taken
    // for a marked output, and there is nothing to report.
    if (file.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        return output.save(file, QString(), quality, mode, true, true, true) ? output_write::written
                                                                              : output_write::failed;
    // Nothing of this program writes tags into this file now: a temporary
    // of the tag tool beside it is left over from a run that was killed.
    // Looked at and removed by the children kept for file calls, as the
    // write's steps below: a drive that stalls holds them, never this thread.
    const QString stale = file + QStringLiteral("_exiftool_tmp");
    const zev::path_status stale_look = zev::look_aside(QFile::encodeName(stale));
    if (stale_look.exists && S_ISREG(stale_look.mode) && zev::remove_aside(QFile::encodeName(stale)) == 0)
        qInfo("Removed '%s', left over from an earlier tag write.", qUtf8Printable(stale));

    // The pixels and then the tags go into a temporary beside the output,
    // which replaces the output only when both are in: the tag tool copies
    // its work back over the file it writes, and a tool ended during that
    // copy leaves that file half written.
    const QString temporary = zev::create_temporary_like(file);
    if (temporary.isEmpty())
    {
        qWarning("Cannot make a file beside '%s' to write the output into.", qUtf8Printable(file));
        return output_write::failed;
    }
    const auto remove_temporary = [&temporary] { zev::remove_temporary_and_tag_leftovers(temporary); };
    const QString format = QFileInfo(file).suffix();
    zev::take_last_write_failure();
    if (!output.save(temporary, format, quality, mode, true, true, true))
    {
        // The write's own error tells: room looked for now, after its
        // bytes went, would be found.
        const int error = zev::take_last_write_failure().error;
        remove_temporary();
        return vel::is_no_room_error(error) ? output_write::no_room : output_write::failed;
    }
    const bool tagged = zev::write_file_tags(
        temporary, zev::saved_file_tags(output.tags, output.width(), output.height(), true, true));
    // The tag tool writes a whole new copy of the file beside it.
    const bool full =
        !tagged && vel::drive_lacks_room(temporary, zev::look_aside(QFile::encodeName(temporary)).size);
    const bool replaced = tagged && zev::replace_with(temporary, file);
    remove_temporary();
    if (replaced)
        return output_write::written;
    if (full)
        return output_write::no_room;
    return tagged ? output_write::failed : output_write::not_marked;
}

output_write write_output_beside(std::shared_ptr<const photo_image> output, const QString& file, int quality,
                                 int mode)
{
    const auto result = std::make_shared<output_write>(output_write::failed);
    if (!write_beside(QCoreApplication::translate("MainWindow", "Writing \"%1\".").arg(QFileInfo(file).fileName()),
                     [output, file, quality, mode, result] {
                         *result = write_output_file(*output, file, quality, mode);
                     }))
        return output_write::unanswered;
    return *result;
}
}  // namespace vel

void vel::output_saver::refuse_unpinned_output(const QString& photo, const QString& why)
{
    qWarning("%s: the output of '%s' is not saved: %s.", Q_FUNC_INFO, qUtf8Printable(photo), qUtf8Printable(why));
    advance_saving_progress();
    tell_not_saved(tr("Not saved: %1").arg(QFileInfo(photo).fileName()),
                   tr("The output of\n\"%1\"\nis not saved: %2.").arg(photo, why), photo,
                   tr("not saved, %1").arg(why));
}

void vel::output_saver::report_unwritten_output(const QString& file, vel::output_write result)
{
    const QString path_save = editing.output_folder();
    QString why;
    QString text;
    switch (result)
    {
    case vel::output_write::no_room:
        qWarning("%s: There is no room on the drive for '%s' with its tags; the file there stays as it was.",
                 Q_FUNC_INFO, qUtf8Printable(file));
        why = tr("there is no room on the drive for the image with its tags");
        text = tr("Not saved:\n\"%1\"\nThere is no room on the drive for the image with its tags. The file "
                  "there stays as it was; make room and save again.")
                   .arg(file);
        break;
    case vel::output_write::not_marked:
        qWarning("%s: The tags of '%s' could not be written, and without the mark of its photo it is not saved; "
                 "the file there stays as it was.",
                 Q_FUNC_INFO, qUtf8Printable(file));
        why = tr("its tags, with the mark that ties the image to its photo, could not be written");
        text = tr("Not saved:\n\"%1\"\nThe tags, with the mark that ties the image to its photo, could not "
                  "be written. The file there stays as it was. Is ExifTool installed and working?")
                   .arg(file);
        break;
    case vel::output_write::unanswered:
        qWarning("%s: The drive did not answer the write of '%s' in time; it is taken as not saved.", Q_FUNC_INFO,
                 qUtf8Printable(file));
        why = zev::did_not_answer_within(tr("the drive"), vel::outside_read_wait());
        text = tr("Not saved:\n\"%1\"\n%2. Is the drive plugged in / reachable?")
                   .arg(file, zev::did_not_answer_within(tr("The drive"), vel::outside_read_wait()));
        break;
    default:
        qWarning("%s: '%s' could not be written; the file there stays as it was.", Q_FUNC_INFO,
                 qUtf8Printable(file));
        why = tr("it could not be written there");
        text = tr("Can't save at:\n\"%1\"\nIs the dir writeable and reachable? Is the drive plugged in / "
                  "reachable?")
                   .arg(path_save);
        break;
    }
    tell_not_saved(tr("Error: Saving failed at: %1").arg(path_save), text, file, tr("not saved, %1").arg(why));
}

void vel::output_saver::report_missing_output_folder(const QString& photo, const QString& why)
{
    qWarning("%s: The output of '%s' is not saved: %s.", Q_FUNC_INFO, qUtf8Printable(photo), qUtf8Printable(why));
    tell_not_saved(tr("Error: Saving failed at: %1").arg(editing.output_folder()),
                   tr("The output of \"%1\" was not saved:\n%2.").arg(photo, why), photo,
                   tr("not saved, %1").arg(why));
}
