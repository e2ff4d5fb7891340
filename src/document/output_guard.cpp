#include "src/document/output_guard.h"

#include <iterator>
#include <map>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "src/document/folder_listing.h"
#include "src/document/output_names.h"
#include "src/document/side_file.h"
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

QString read_tag(const QString& file, const QString& tag)
{
    const exif_tag_map tags = zev::exiftool::read_selected_tags(file, {tag});
    const auto found = tags.find(tag);
    return found == tags.end() ? QString() : found->second;
}

// The files written for a photo in this process, with the size and time
// they had when written; a file changed since is no longer known.
struct written_file
{
    QString photo;
    qint64 size = -1;
    QDateTime modified;
};

std::map<QString, written_file>& written_files()
{
    static std::map<QString, written_file> files;
    return files;
}

bool written_for(const QString& file, const QString& photo_path)
{
    const QFileInfo info(file);
    const auto found = written_files().find(info.canonicalFilePath());
    return found != written_files().end() && found->second.photo == canonical_photo_path(photo_path) &&
           found->second.size == info.size() && found->second.modified == info.lastModified();
}

bool holds_brush_record(const QString& file)
{
    return locate_brush_payload(read_tag(file, QStringLiteral("Description")).toStdString()).has_value();
}

file_claim claim_of_side_file(const QString& file, const QString& photo_path)
{
    const QString own = brush_side_file(photo_path);
    if (is_same_file(file, own) || QFileInfo(file).absoluteFilePath() == QFileInfo(own).absoluteFilePath())
        return {file_ownership::own, QString()};
    const QString other = other_photo_of_side_file(file, photo_path);
    if (!other.isEmpty())
        return {file_ownership::other_side_file, other};
    if (holds_brush_record(file))
        return {file_ownership::own, QString()};
    return {file_ownership::unmarked, QString()};
}
}  // namespace

const QString& output_mark_tag()
{
    static const QString tag = QStringLiteral("DerivedFromFilePath");
    return tag;
}

QString canonical_photo_path(const QString& photo_path)
{
    const QFileInfo info(photo_path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QDir(info.absolutePath()).canonicalPath();
    if (folder.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return folder == QLatin1String("/") ? folder + info.fileName() : folder + QLatin1Char('/') + info.fileName();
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
    tags[output_mark_tag()] = canonical_photo_path(photo_path);
}

bool mark_names_photo(const QString& mark, const QString& photo_path)
{
    if (mark.isEmpty() || photo_path.isEmpty() || QDir::isRelativePath(mark))
        return false;
    if (canonical_photo_path(mark) == canonical_photo_path(photo_path))
        return true;
    // The marked photo is gone from its place: the folder was moved, and a
    // photo of the same name is the same photo.
    const QFileInfo marked(mark);
    return !marked.exists() && !marked.isSymLink() && marked.fileName() == file_name_of(photo_path);
}

bool is_marked_output_of(const QString& file, const QString& photo_path)
{
    if (photo_path.isEmpty() || !QFileInfo(file).isFile())
        return false;
    return mark_names_photo(read_tag(file, output_mark_tag()), photo_path);
}

bool is_same_file(const QString& a, const QString& b)
{
    const QString real = canonical(a);
    return !real.isEmpty() && real == canonical(b);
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

file_claim claim_of(const QString& file, const QString& photo_path)
{
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
    {
        // Another photo's side file is its own even before it is written:
        // this photo's edits would be that photo's markings.
        if (!photo_path.isEmpty() && info.fileName().endsWith(QLatin1String(".brush")))
        {
            const QString owner = other_photo_of_side_file(file, photo_path);
            if (!owner.isEmpty())
                return {file_ownership::other_side_file, owner};
        }
        return {file_ownership::absent, QString()};
    }
    // A link leading nowhere would be written through to wherever it points.
    if (!info.isFile())
        return {file_ownership::unmarked, QString()};
    if (!photo_path.isEmpty() && is_same_file(file, photo_path))
        return {file_ownership::the_photo, QString()};
    if (photo_path.isEmpty())
        return {file_ownership::unmarked, QString()};
    if (written_for(file, photo_path))
        return {file_ownership::own, QString()};
    if (info.fileName().endsWith(QLatin1String(".brush")))
        return claim_of_side_file(file, photo_path);
    const QString mark = read_tag(file, output_mark_tag());
    if (mark_names_photo(mark, photo_path))
        return {file_ownership::own, QString()};
    if (!mark.isEmpty() && !QDir::isRelativePath(mark))
        return {file_ownership::other_output, mark};
    return {file_ownership::unmarked, QString()};
}

QString owner_description(const file_claim& claim)
{
    const auto text = [](const char* source) { return QCoreApplication::translate("vel::output_guard", source); };
    switch (claim.kind)
    {
    case file_ownership::the_photo:
        return text("the photo itself");
    case file_ownership::other_output:
        return text("an output saved for the photo \"%1\"").arg(claim.owner);
    case file_ownership::other_side_file:
        return text("the brush side file of the photo \"%1\"").arg(claim.owner);
    default:
        return text("a file Veltrim did not save for this photo");
    }
}

void note_written_for(const QString& file, const QString& photo_path)
{
    const QFileInfo info(file);
    if (!info.isFile() || photo_path.isEmpty())
        return;
    written_files()[info.canonicalFilePath()] = {canonical_photo_path(photo_path), info.size(), info.lastModified()};
}

QStringList photos_sharing_stem(const QString& photo_path)
{
    QStringList others;
    const QFileInfo photo(photo_path);
    if (!photo.isFile())
        return others;
    const QString stem = output_stem(photo_path);
    for (const QString& file : list_photo_files_named(photo.absolutePath(), stem))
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
