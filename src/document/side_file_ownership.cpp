/*
 * Decides by derived name, file kind and record which side files belong to photos, and whether a
 * brush copy may go to a path. Both listings walk list_photo_files and compare what
 * brush_side_file derives; brush_copy_refusal uses the second to find a target's owners. The
 * caller's holds_record is asked last, once the tests of name and kind have passed.
 */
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
    // isFile follows links, so a link to a file passes it and has to be ruled out apart.
    return info.isFile() && !info.isSymLink();
}

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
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

QStringList photos_owning_side_file(const QString& side_file)
{
    QStringList photos;
    const QFileInfo info(side_file);
    if (!info.fileName().endsWith(QLatin1String(".brush")))
        return photos;
    const QString absolute = info.absoluteFilePath();
    for (const QString& photo : list_photo_files(info.absolutePath()))
        if (brush_side_file(photo) == absolute)
            photos << photo;
    return photos;
}

QString brush_copy_refusal(const QString& target, const QString& current_photo, const brush_record_test& holds_record)
{
    const QFileInfo info(target);
    const QString real_target = canonical(target);
    // The canonical path of a missing file is empty; without the first test two missing paths
    // would count as the same photo.
    if (!real_target.isEmpty() && real_target == canonical(current_photo))
        return QStringLiteral("it is the open photo");
    const QString own_side_file = QFileInfo(brush_side_file(current_photo)).absoluteFilePath();
    if (info.absoluteFilePath() != own_side_file)
        for (const QString& photo : photos_owning_side_file(target))
            if (canonical(photo) != canonical(current_photo))
                return QStringLiteral("it is the brush side file of the photo '%1'").arg(photo);
    // A link to nothing does not exist but is a link: it goes on and is refused as no file.
    if (!info.exists() && !info.isSymLink())
        return QString();
    if (!info.isFile())
        return QStringLiteral("it exists and is no file");
    if (!holds_record(target))
        return QStringLiteral("it exists and holds no brush record");
    return QString();
}
}  // namespace vel
