#include "src/document/folder_listing.h"

#include <atomic>

#include <QFile>
#include <QFileInfo>

#include "src/document/folder_entries_impl.h"
#include "src/document/kept_photo_listing.h"
#include "toolkit/files/image_file_types.h"

namespace vel
{
namespace
{
std::atomic<int> whole_folder_listings{0};
}  // namespace

void set_image_dir_filter(QDir& dir)
{
    dir.setFilter(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Name);
    dir.setNameFilters(zev::image_file_extensions());
}

void drop_brush_files(QFileInfoList& entries)
{
    for (int i = entries.size() - 1; i >= 0; --i)
        if (entries.at(i).suffix().toLower() == QLatin1String("brush"))
            entries.removeAt(i);
}

QFileInfoList photo_entries(const QString& folder)
{
    QDir dir(folder);
    set_image_dir_filter(dir);
    QFileInfoList entries = dir.entryInfoList();
    drop_brush_files(entries);
    return entries;
}

QString join_dir(const QString& folder)
{
    return folder + QLatin1Char('/');
}

QStringList undecodable_image_names(const QString& folder)
{
    QStringList names;
    const QByteArray native = QFile::encodeName(folder);
    each_entry(native, [&](const dirent& entry) {
        const QByteArray name(entry.d_name);
        const QString decoded = QFile::decodeName(name);
        if (QFile::encodeName(decoded) == name || !is_regular_entry(native, entry))
            return;
        if (QDir::match(zev::image_file_extensions(), decoded) &&
            !decoded.endsWith(QLatin1String(".brush"), Qt::CaseInsensitive))
            names << QDir(folder).filePath(decoded);
    });
    names.sort();
    return names;
}

std::set<QString> list_photo_files(const QString& folder)
{
    std::set<QString> files;
    if (folder.isEmpty())
        return files;
    ++whole_folder_listings;
    for (const QFileInfo& entry : photo_entries(folder))
        files.insert(entry.absoluteFilePath());
    return files;
}

int photo_folder_listings()
{
    return whole_folder_listings;
}

std::set<QString> list_photo_files_named(const QString& folder, const QString& stem, Qt::CaseSensitivity stem_case)
{
    std::set<QString> files;
    if (folder.isEmpty())
        return files;
    // The kept folder's names of the stem lie side by side in its listing.
    if (stem_case == Qt::CaseSensitive && kept_names_of_stem(folder, stem, files))
        return files;
    // A wildcard character of the stem becomes "?": the pattern then matches
    // a few names more, which the comparison below leaves out.
    QString pattern = stem;
    for (QChar& c : pattern)
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char(']') ||
            c == QLatin1Char('\\'))
            c = QLatin1Char('?');
    QDir dir(folder);
    set_image_dir_filter(dir);
    dir.setNameFilters({pattern + QStringLiteral(".*")});
    QFileInfoList entries = dir.entryInfoList();
    drop_brush_files(entries);
    const QString prefix = stem + QLatin1Char('.');
    for (const QFileInfo& entry : entries)
    {
        const QString name = entry.fileName();
        if (name.startsWith(prefix, stem_case) && QDir::match(zev::image_file_extensions(), name))
            files.insert(entry.absoluteFilePath());
    }
    return files;
}
}  // namespace vel
