#include "src/document/output_guard.h"

#include <iterator>

#include <QDir>
#include <QFileInfo>

#include "src/document/folder_listing.h"
#include "src/document/output_names.h"
#include "src/document/side_file.h"
#include "toolkit/files/image_file_types.h"
#include "toolkit/metadata/exiftool.h"

namespace vel
{
namespace
{
QString file_name_of(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// A regular image file that is no side file.
bool counts_as_photo(const QFileInfo& file)
{
    // Hidden image files count too: stepping shows them from a hidden photo.
    return file.isFile() && !file.isSymLink() && file.suffix().toLower() != QLatin1String("brush") &&
           QDir::match(zev::image_file_extensions(), file.fileName());
}

// True when file, followed through links, is photo_path itself or a file
// the listing of photo_path's folder counts as a photo.
bool is_photo_of_folder(const QString& file, const QString& photo_path)
{
    const QString real = canonical(file);
    if (real.isEmpty())
        return false;
    if (real == canonical(photo_path))
        return true;
    const QFileInfo real_info(real);
    const QString folder = QDir(QFileInfo(photo_path).absolutePath()).canonicalPath();
    return !folder.isEmpty() && real_info.absolutePath() == folder && counts_as_photo(real_info);
}
}  // namespace

const QString& output_mark_tag()
{
    static const QString tag = QStringLiteral("DerivedFromFilePath");
    return tag;
}

void add_output_mark(exif_tag_map& tags, const QString& photo_path)
{
    // A mark copied with the photo's own tags gives way to this one.
    for (auto it = tags.begin(); it != tags.end();)
    {
        const QString& name = it->first;
        const bool is_mark = name.compare(output_mark_tag(), Qt::CaseInsensitive) == 0 ||
                             name.endsWith(QLatin1Char(':') + output_mark_tag(), Qt::CaseInsensitive);
        it = is_mark ? tags.erase(it) : std::next(it);
    }
    tags[output_mark_tag()] = file_name_of(photo_path);
}

bool is_marked_output_of(const QString& file, const QString& photo_path)
{
    const QString name = file_name_of(photo_path);
    if (name.isEmpty() || !QFileInfo(file).isFile())
        return false;
    const exif_tag_map tags = zev::exiftool::read_selected_tags(file, {output_mark_tag()});
    const auto found = tags.find(output_mark_tag());
    return found != tags.end() && found->second == name;
}

bool is_same_file(const QString& a, const QString& b)
{
    const QString real = canonical(a);
    return !real.isEmpty() && real == canonical(b);
}

bool would_replace_photo(const QString& target, const QString& photo_path)
{
    if (photo_path.isEmpty() || !QFileInfo::exists(target))
        return false;
    if (is_same_file(target, photo_path))
        return true;
    return is_photo_of_folder(target, photo_path) && !is_marked_output_of(target, photo_path);
}

QString other_photo_of_side_file(const QString& side_file, const QString& photo_path)
{
    const QFileInfo side(side_file);
    const QFileInfo own(brush_side_file(photo_path));
    const QString folder = QDir(side.absolutePath()).canonicalPath();
    if (folder.isEmpty() ||
        (side.fileName() == own.fileName() && folder == QDir(own.absolutePath()).canonicalPath()))
        return QString();
    const QString stem = output_stem(side_file);
    for (const QString& file : list_photo_files(folder))
        if (output_stem(file) == stem && !is_same_file(file, photo_path) && !is_marked_output_of(file, photo_path))
            return file;
    return QString();
}

QStringList photos_sharing_stem(const QString& photo_path)
{
    QStringList others;
    const QFileInfo photo(photo_path);
    if (!photo.isFile())
        return others;
    const QString stem = output_stem(photo_path);
    for (const QString& file : list_photo_files(photo.absolutePath()))
        if (output_stem(file) == stem && file != photo.absoluteFilePath())
            others << file;
    return others;
}

void warn_of_shared_stem(const QString& photo_path)
{
    const QString photo = QFileInfo(photo_path).absoluteFilePath();
    for (const QString& other : photos_sharing_stem(photo_path))
        qWarning("'%s' and '%s' share one brush side file '%s' and one set of saved images.", qUtf8Printable(photo),
                 qUtf8Printable(other), qUtf8Printable(brush_side_file(photo)));
}
}  // namespace vel
