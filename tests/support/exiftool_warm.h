// ExifTool running with its writer loaded, as in a program that has been
// open a while.
#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include "toolkit/metadata/exif_tag_map.h"
#include "toolkit/metadata/exiftool.h"

namespace test_support
{
// Writes tags into a scratch file and waits for ExifTool's answer. A test
// that shortens the waiting routine's deadline to see a stalled drive waited
// for calls it first: otherwise ExifTool's own start, on a busy machine,
// counts against that deadline in the first write of a healthy side file.
inline void warm_exiftool_writer()
{
    QTemporaryDir folder;
    const QString scratch = folder.filePath(QStringLiteral("scratch.png"));
    QImage pixels(8, 8, QImage::Format_Grayscale8);
    pixels.fill(128);
    if (folder.isValid() && pixels.save(scratch, "PNG"))
        zev::exiftool::write_tags(scratch, exif_tag_map{{QStringLiteral("Description"), QStringLiteral("0")}});
}
}  // namespace test_support
