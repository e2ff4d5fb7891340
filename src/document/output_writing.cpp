#include "src/document/output_writing.h"

#include <QFile>
#include <QFileInfo>

#include "src/window/main_window.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/files/image_save.h"
#include "toolkit/widgets/message_box.h"

namespace vel
{
output_write write_output_file(const photo_image& output, const QString& file, int quality, int mode)
{
    // A BMP holds no tags (ExifTool cannot write them): it is never taken
    // for a marked output, and there is nothing to report.
    if (file.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        return output.save(file, QString(), quality, mode, true, true, true) ? output_write::written
                                                                              : output_write::failed;
    // Nothing of this program writes tags into this file now: a temporary
    // of the tag tool beside it is left over from a run that was killed.
    const QString stale = file + QStringLiteral("_exiftool_tmp");
    if (QFileInfo(stale).isFile() && QFile::remove(stale))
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
    const auto remove_temporary = [&temporary] {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("_original"));
        QFile::remove(temporary + QStringLiteral("_exiftool_tmp"));
    };
    const QString format = QFileInfo(file).suffix();
    if (!output.save(temporary, format, quality, mode, true, true, true))
    {
        remove_temporary();
        return output_write::failed;
    }
    const bool tagged = zev::write_file_tags(
        temporary, zev::saved_file_tags(output.tags, output.width(), output.height(), true, true));
    if (tagged && zev::replace_with(temporary, file))
    {
        remove_temporary();
        return output_write::written;
    }
    remove_temporary();
    if (tagged)
        return output_write::failed;
    // The tag step failed, maybe half way through its copy: the output gets
    // its pixels without tags, written whole.
    return output.save(file, format, quality, mode, true, true, true) ? output_write::untagged
                                                                     : output_write::failed;
}
}  // namespace vel

void MainWindow::report_untagged_output(const QString& file)
{
    qWarning("%s: The tags of '%s' could not be written: it carries no mark of its photo.", Q_FUNC_INFO,
             qUtf8Printable(file));
    zev::message_box::critical(nullptr, tr("Error: Saving failed at: %1").arg(path_save),
                               tr("Saved without its tags:\n\"%1\"\nThe mark that ties the image to its photo is "
                                  "missing, so deleting the photo will not remove it. Is ExifTool installed and "
                                  "working?")
                                   .arg(file),
                               QMessageBox::Ok);
}
