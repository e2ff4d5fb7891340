#include "src/document/output_writing.h"

#include <QFile>
#include <QFileInfo>

#include "src/window/main_window.h"
#include "toolkit/files/image_save.h"
#include "toolkit/widgets/message_box.h"

namespace vel
{
output_write write_output_file(const photo_image& output, const QString& file, int quality, int mode)
{
    if (!output.save(file, QString(), quality, mode, true, true, true))
        return output_write::failed;
    // A BMP holds no tags (ExifTool cannot write them): it is never taken
    // for a marked output, and there is nothing to report.
    if (file.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        return output_write::written;
    // Nothing of this program writes tags into this file now: a temporary
    // of the tag tool beside it is left over from a run that was killed.
    const QString stale = file + QStringLiteral("_exiftool_tmp");
    if (QFileInfo(stale).isFile() && QFile::remove(stale))
        qInfo("Removed '%s', left over from an earlier tag write.", qUtf8Printable(stale));
    const bool tagged = zev::write_file_tags(
        file, zev::saved_file_tags(output.tags, output.width(), output.height(), true, true));
    return tagged ? output_write::written : output_write::untagged;
}
}  // namespace vel

void MainWindow::report_untagged_output(const QString& file)
{
    qWarning("void MainWindow::save(QString): The tags of '%s' could not be written: it carries no mark of its "
             "photo.",
             qUtf8Printable(file));
    zev::message_box::critical(nullptr, tr("Error: Saving failed at: %1").arg(path_save),
                               tr("Saved without its tags:\n\"%1\"\nThe mark that ties the image to its photo is "
                                  "missing, so deleting the photo will not remove it. Is ExifTool installed and "
                                  "working?")
                                   .arg(file),
                               QMessageBox::Ok);
}
