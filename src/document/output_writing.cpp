#include "src/document/output_writing.h"

#include <sys/stat.h>

#include <mutex>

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
namespace
{
std::mutex stage_hook_mutex;
output_stage_hook stage_hook;

void run_stage_hook(const QString& file)
{
    output_stage_hook hook;
    {
        std::lock_guard<std::mutex> lock(stage_hook_mutex);
        hook = stage_hook;
    }
    if (hook)
        hook(file);
}

// The marked file written whole into a temporary beside file; the
// temporary is named when result is written.
struct staged_output
{
    output_write result = output_write::failed;
    QString temporary;
};

staged_output stage_output_file(const photo_image& output, const QString& file, int quality, int mode)
{
    run_stage_hook(file);
    zev::sweep_leftover_temporaries_beside(QFileInfo(file).absolutePath());
    // A BMP holds no tags (ExifTool cannot write them): it is never taken
    // for a marked output, and there is nothing to report.
    const bool tagless = file.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
    if (!tagless)
    {
        // Nothing of this program writes tags into this file now: a
        // temporary of the tag tool beside it is left over from a run that
        // was killed. Looked at and removed by the children kept for file
        // calls, as the write's steps below: a drive that stalls holds them,
        // never this thread.
        const QString stale = file + QStringLiteral("_exiftool_tmp");
        const zev::path_status stale_look = zev::look_aside(QFile::encodeName(stale));
        if (stale_look.exists && S_ISREG(stale_look.mode) && zev::remove_aside(QFile::encodeName(stale)) == 0)
            qInfo("Removed '%s', left over from an earlier tag write.", qUtf8Printable(stale));
    }

    // The pixels and then the tags go into a temporary beside the output,
    // which replaces the output only when both are in: the tag tool copies
    // its work back over the file it writes, and a tool ended during that
    // copy leaves that file half written.
    const QString temporary = zev::create_temporary_like(file);
    if (temporary.isEmpty())
    {
        qWarning("Cannot make a file beside '%s' to write the output into.", qUtf8Printable(file));
        return {};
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
        return {vel::is_no_room_error(error) ? output_write::no_room : output_write::failed, QString()};
    }
    if (tagless)
        return {output_write::written, temporary};
    const bool tagged = zev::write_file_tags(
        temporary, zev::saved_file_tags(output.tags, output.width(), output.height(), true, true));
    if (tagged)
        return {output_write::written, temporary};
    // The tag tool writes a whole new copy of the file beside it.
    const bool full = vel::drive_lacks_room(temporary, zev::look_aside(QFile::encodeName(temporary)).size);
    remove_temporary();
    return {full ? output_write::no_room : output_write::not_marked, QString()};
}

output_write place_staged_output(const QString& temporary, const QString& file)
{
    const bool replaced = zev::replace_with(temporary, file);
    zev::remove_temporary_and_tag_leftovers(temporary);
    return replaced ? output_write::written : output_write::failed;
}
}  // namespace

output_stage_hook set_output_stage_hook(output_stage_hook hook)
{
    std::lock_guard<std::mutex> lock(stage_hook_mutex);
    std::swap(stage_hook, hook);
    return hook;
}

output_write write_output_file(const photo_image& output, const QString& file, int quality, int mode)
{
    const staged_output staged = stage_output_file(output, file, quality, mode);
    if (staged.result != output_write::written)
        return staged.result;
    return place_staged_output(staged.temporary, file);
}

output_write write_output_beside(std::shared_ptr<const photo_image> output, const QString& file, int quality,
                                 int mode, const QString& what)
{
    const auto result = std::make_shared<output_write>(output_write::failed);
    const auto commit = std::make_shared<write_commit>();
    const vel::write_wait waited = write_beside_told(
        what,
        [output, file, quality, mode, result, commit] {
            const staged_output staged = stage_output_file(*output, file, quality, mode);
            if (staged.result != output_write::written)
            {
                *result = staged.result;
                return;
            }
            // A wait that ended meanwhile (Cancel, the deadline) takes
            // nothing: the file stays as it was and the temporary goes.
            if (!commit->begin())
            {
                zev::remove_temporary_and_tag_leftovers(staged.temporary);
                return;
            }
            *result = place_staged_output(staged.temporary, file);
        },
        commit);
    if (waited == write_wait::cancelled)
        return output_write::cancelled;
    if (waited == write_wait::unanswered)
        return output_write::unanswered;
    return *result;
}

QString formats_written_and_not(const QStringList& written, const QStringList& not_written, bool before_cancel)
{
    const auto names = [](const QStringList& files) {
        QStringList names;
        for (const QString& file : files)
            names << QFileInfo(file).fileName();
        return names.join(QStringLiteral(", "));
    };
    QStringList parts;
    if (!written.isEmpty())
        parts << QCoreApplication::translate("MainWindow", "Written: %1.").arg(names(written));
    if (!not_written.isEmpty() && (!written.isEmpty() || not_written.size() > 1))
        parts << (before_cancel
                      ? QCoreApplication::translate("MainWindow", "Cancel leaves unwritten: %1.")
                      : QCoreApplication::translate("MainWindow", "Not written: %1."))
                     .arg(names(not_written));
    return parts.join(QLatin1Char('\n'));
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

void vel::output_saver::report_unwritten_output(const QString& file, vel::output_write result,
                                               const QStringList& written, const QStringList& not_written)
{
    const QString path_save = editing.output_folder();
    // Where the save stopped among several formats: those written before
    // stay, and which they are is said with the reason.
    const QString formats = vel::formats_written_and_not(written, not_written);
    const auto with_formats = [&formats](const QString& said) {
        return formats.isEmpty() ? said : said + QLatin1Char('\n') + formats;
    };
    // The summary's and the partner's line keeps to one line.
    const auto why_with_formats = [&formats](const QString& said) {
        if (formats.isEmpty())
            return said;
        return said + QStringLiteral(" (") + QString(formats).replace(QLatin1Char('\n'), QLatin1Char(' ')) +
               QLatin1Char(')');
    };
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
    case vel::output_write::cancelled:
        qWarning("%s: The write of '%s' was cancelled; the files not written stay as they were.", Q_FUNC_INFO,
                 qUtf8Printable(file));
        tell_not_saved(tr("Saving cancelled"),
                       with_formats(tr("Not saved:\n\"%1\"\nThe save was cancelled. The files not written stay "
                                       "there as they were.")
                                        .arg(file)),
                       file, why_with_formats(tr("not saved, cancelled")));
        return;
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
    tell_not_saved(tr("Error: Saving failed at: %1").arg(path_save), with_formats(text), file,
                   why_with_formats(tr("not saved, %1").arg(why)));
}

void vel::output_saver::report_missing_output_folder(const QString& photo, const QString& why)
{
    qWarning("%s: The output of '%s' is not saved: %s.", Q_FUNC_INFO, qUtf8Printable(photo), qUtf8Printable(why));
    tell_not_saved(tr("Error: Saving failed at: %1").arg(editing.output_folder()),
                   tr("The output of \"%1\" was not saved:\n%2.").arg(photo, why), photo,
                   tr("not saved, %1").arg(why));
}
