#include "src/document/folder_listing.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QRegExp>

#include "src/document/folder_entries_impl.h"
#include "src/document/kept_photo_listing.h"
#include "toolkit/files/image_file_types.h"

namespace vel
{
namespace
{
std::atomic<int> whole_folder_listings{0};

// The name patterns of zev::image_file_extensions, matched without regard
// to case, as a folder's name filters are.
class image_name_match
{
public:
    image_name_match()
    {
        for (const QString& pattern : zev::image_file_extensions())
            patterns.push_back(QRegExp(pattern, Qt::CaseInsensitive, QRegExp::Wildcard));
    }
    bool operator()(const QString& name) const
    {
        for (const QRegExp& pattern : patterns)
            if (pattern.exactMatch(name))
                return true;
        return false;
    }

private:
    std::vector<QRegExp> patterns;
};

// The names of the folder's image files that set_image_dir_filter lets
// through and that `wanted` accepts, side files dropped, in Qt's name order:
// regular files that are no links, not hidden, names Qt can name. Read by
// the child kept for listings: a folder that stalls holds that child.
template <typename Wanted>
QStringList image_names(const QDir& dir, Wanted wanted)
{
    QStringList names;
    const QByteArray native = QFile::encodeName(dir.absolutePath());
    const image_name_match image_name;
    each_entry(native, [&](const dirent& entry) {
        if (!is_regular_entry(native, entry))
            return;
        const QByteArray bytes(entry.d_name);
        const QString name = QFile::decodeName(bytes);
        if (QFile::encodeName(name) != bytes || name.startsWith(QLatin1Char('.')) ||
            name.endsWith(QLatin1String(".brush"), Qt::CaseInsensitive) || !image_name(name) || !wanted(name))
            return;
        names << name;
    });
    std::sort(names.begin(), names.end());
    return names;
}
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
    const QDir dir(folder);
    QFileInfoList entries;
    for (const QString& name : image_names(dir, [](const QString&) { return true; }))
        entries << QFileInfo(dir, name);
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
    const image_name_match image_name;
    each_entry(native, [&](const dirent& entry) {
        const QByteArray name(entry.d_name);
        const QString decoded = QFile::decodeName(name);
        if (QFile::encodeName(decoded) == name || !is_regular_entry(native, entry))
            return;
        if (image_name(decoded) && !decoded.endsWith(QLatin1String(".brush"), Qt::CaseInsensitive))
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
    const QDir dir(folder);
    const QString prefix = stem + QLatin1Char('.');
    for (const QString& name :
         image_names(dir, [&prefix, stem_case](const QString& name) { return name.startsWith(prefix, stem_case); }))
        files.insert(QFileInfo(dir, name).absoluteFilePath());
    return files;
}
}  // namespace vel
