// Which side files are a photo's own. A side file is only ever written or
// removed by its exact derived name beside a photo of its folder, and only
// when it holds a brush state record: files of other programs that merely
// end in ".brush" (another case, hidden, without a record) are left alone.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

namespace vel
{
// Tells whether a regular file holds a brush state record in its "Description".
using brush_record_test = std::function<bool(const QString& file)>;

// The side files of the photos the folder lists (hidden photos are not
// listed), by their exact derived names, that are regular files (no links)
// holding a brush state record; sorted, each once.
QStringList own_side_files_of_folder(const QString& folder, const brush_record_test& holds_record);

// The photos of side_file's folder whose derived side file is exactly
// side_file (a name ending in ".brush" in this case only); sorted.
QStringList photos_owning_side_file(const QString& side_file);

// Why a copy of the brush planes may not be written to target while
// current_photo is open; empty when it may. Refused: the current photo
// itself, another photo's side file (existing or not), and an existing file
// (or folder, or device) that holds no brush state record. A new file, the
// photo's own side file and a brush file written earlier may be written.
QString brush_copy_refusal(const QString& target, const QString& current_photo,
                           const brush_record_test& holds_record);
}  // namespace vel
