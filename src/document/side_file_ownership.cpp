#include "src/document/side_file_ownership.h"

#include <set>

#include <QDir>
#include <QFileInfo>

#include "src/document/folder_listing.h"
#include "src/document/side_file.h"

namespace vel
{
namespace
{
bool is_plain_file(const QFileInfo& info)
{
    return info.isFile() && !info.isSymLink();
}
}  // namespace

QStringList own_side_files_of_folder(const QString& folder, const brush_record_test& holds_record)
{
    std::set<QString> side_files;
    for (const QString& photo : list_photo_files(folder))
    {
        const QString side_file = brush_side_file(photo);
        if (side_files.count(side_file) == 0 && is_plain_file(QFileInfo(side_file)) && holds_record(side_file))
            side_files.insert(side_file);
    }
    return QStringList(side_files.begin(), side_files.end());
}
}  // namespace vel
