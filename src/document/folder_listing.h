// Listing the photos of a folder: its image files in Qt's name order, the
// brush side files left out, and the image files whose names Qt cannot name.
// The folders are read by a child process kept for listings
// (zev::list_aside): a folder on a share that stalls holds that child, and
// the thread that asked waits only on its socket, which a stop ends.
#pragma once

#include <set>

#include <QDir>
#include <QFileInfoList>
#include <QString>
#include <QStringList>

namespace vel
{
// Prepares dir for listing its image files: regular files only (no folders,
// symbolic links, "." or ".."; hidden files, on Linux names beginning with
// ".", are not listed), Qt's case-sensitive name order, the name patterns of
// zev::image_file_extensions matched without regard to case.
void set_image_dir_filter(QDir& dir);

// Removes the brush side files (suffix "brush" in any case); the others keep
// their order.
void drop_brush_files(QFileInfoList& entries);

// The folder with "/" appended.
QString join_dir(const QString& folder);

// The image files of the folder, filtered and ordered as set_image_dir_filter
// says, side files dropped.
QFileInfoList photo_entries(const QString& folder);

// The absolute paths of the image files of the folder, side files dropped.
std::set<QString> list_photo_files(const QString& folder);

// How many times list_photo_files has read a whole folder in this process.
int photo_folder_listings();

// The image files of the folder named stem, a dot and any extension, as
// list_photo_files gives them: only the names that may match are examined,
// however many files the folder holds. Wildcard characters in stem match
// themselves. With Qt::CaseInsensitive, a stem spelt in any case matches
// (the folder is then read itself).
std::set<QString> list_photo_files_named(const QString& folder, const QString& stem,
                                         Qt::CaseSensitivity stem_case = Qt::CaseSensitive);

// The image files of the folder whose names Qt cannot name: their bytes are
// no valid text in the file-name encoding (UTF-8), so QFile::decodeName
// cannot give them back to QFile::encodeName, and Qt's listings pass over
// them. Shown as decodeName gives them (with replacement characters).
QStringList undecodable_image_names(const QString& folder);
}  // namespace vel
