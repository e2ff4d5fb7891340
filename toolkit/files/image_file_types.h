// Which image files the program reads and writes: the name filters of the open
// dialogs and folder listings, the save dialog's filter text and FreeImage's
// format number for a file.
#pragma once

#include <QString>
#include <QStringList>

namespace zev
{
// The 48 name filters of readable images, "*.png" ... "*.xpm". Camera RAW
// files are not among them (see raw_file_extensions).
const QStringList& image_file_extensions();

// "JPEG(*.jpg *.jpeg);;PNG(*.png);;TIFF(*.tif *.tiff);;Bitmap(*.bmp);;Targa(*.tga)",
// without the PNG entry unless include_png.
QString save_file_filter(bool include_png);

// FreeImage's format number of the file: from its contents when it can be
// read, else from its extension (case-insensitive); -1 when neither tells.
int freeimage_format_from_filename(const QString& path);
}  // namespace zev
