#include "src/document/folder_listing.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include "src/document/folder_change_watch_impl.h"
#include "src/document/output_guard.h"
#include "src/document/wait_beside.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/leftover_sweep.h"
#include "toolkit/files/image_file_types.h"

namespace vel
{
namespace
{
document_wait_clock installed_clock;
std::atomic<int> whole_folder_listings{0};

// A folder changed less than this before it was listed may change again
// within its file system's time resolution without its time moving on.
constexpr qint64 settled_folder_ms = 3000;

// The names of the stem from the kept listing, when folder is the kept one
// and watched; false otherwise.
bool kept_names_of_stem(const QString& folder, const QString& stem, std::set<QString>& files);

// Calls visit with each entry of the folder's own listing (names as the
// file system has them, no file opened); false when it cannot be read.
bool each_entry(const QByteArray& native_folder, const std::function<void(const dirent&)>& visit)
{
    DIR* dir = opendir(native_folder.constData());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = readdir(dir))
        visit(*entry);
    closedir(dir);
    return true;
}

// Whether the entry is a regular file itself, not a link to one: its type
// from the listing, or from lstat where the file system gives none.
bool is_regular_entry(const QByteArray& native_folder, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_REG;
    struct stat status;
    const QByteArray full = native_folder + '/' + QByteArray(entry.d_name);
    return lstat(full.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

qint64 steady_now_ms()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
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

namespace
{
kept_photo_listing kept;
// Tells the kept listing which entries of its folder changed since it was
// read; without it (a file system that cannot watch) the folder's time
// decides.
folder_change_watch kept_changes;
// Names this program wrote into the kept folder since the changes were last
// taken: the listing already holds what became of them.
std::set<QByteArray> own_writes;

bool may_be_listed(const QByteArray& name);

// The file system told of a change the kept listing does not hold.
bool kept_stale = false;
// The names of the hidden side-file temporaries of the watched kept folder
// that may be there: swept when the folder is listed, added to as the file
// system tells of entries, dropped when found gone.
std::set<QString> temporary_names;
bool temporaries_swept = false;
std::atomic<int> temporary_scans{0};

// Whether the name may be a hidden side-file temporary: "." first and
// ".brush" last, in that case.
bool may_be_temporary(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".brush"));
}

// The hidden side-file temporaries of the folder, read from its entries by
// name and type only: regular files, no symbolic links, names Qt can name.
std::set<QString> sweep_temporaries(const QString& folder)
{
    ++temporary_scans;
    std::set<QString> names;
    const QByteArray native = QFile::encodeName(folder);
    each_entry(native, [&](const dirent& entry) {
        const QByteArray name(entry.d_name);
        if (!name.startsWith('.') || !name.endsWith(".brush"))
            return;
        const QString decoded = QFile::decodeName(name);
        if (QFile::encodeName(decoded) == name && is_regular_entry(native, entry))
            names.insert(decoded);
    });
    return names;
}

// Takes what the watch of the kept folder told since the last look: a
// change the listing does not hold marks it stale, and the names of
// temporaries are noted. A watch that can no longer tell is set up again
// and the listing is stale.
void take_kept_changes()
{
    std::vector<QByteArray> names;
    const bool told = kept_changes.take_changes(names);
    std::set<QByteArray> own;
    own.swap(own_writes);
    for (const QByteArray& name : names)
    {
        if (may_be_listed(name) && own.count(name) == 0)
            kept_stale = true;
        const QString decoded = QFile::decodeName(name);
        if (may_be_temporary(decoded) && QFile::encodeName(decoded) == name)
            temporary_names.insert(decoded);
    }
    if (told)
        return;
    kept_stale = true;
    temporary_names.clear();
    temporaries_swept = false;
    // Watched again before the folder is read, so that nothing changed
    // meanwhile goes unseen.
    kept_changes.watch(kept.folder);
}

// Whether an entry of this name may be in a listing of list_photo_files:
// hidden names, side files and names without an image extension never are.
// Names that are no valid text may be: they are left to a fresh listing.
bool may_be_listed(const QByteArray& name)
{
    const QString text = QFile::decodeName(name);
    if (QFile::encodeName(text) != name)
        return true;
    if (text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1String(".brush"), Qt::CaseInsensitive))
        return false;
    return QDir::match(zev::image_file_extensions(), text);
}

// Whether the entry is one list_photo_files gives: a listable name of a
// regular file that is no symbolic link.
bool is_listed_entry(const QString& path)
{
    const QFileInfo info(path);
    return may_be_listed(QFile::encodeName(info.fileName())) && info.isFile() && !info.isSymLink();
}

bool kept_listing_is_current(const QString& key, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (key == kept.folder && kept_changes.folder() == key)
    {
        take_kept_changes();
        return !kept_stale;
    }
    own_writes.clear();
    temporary_names.clear();
    temporaries_swept = false;
    if (kept_changes.watch(key))
        return false;
    // Unwatched: the folder's time tells of changes.
    const QDateTime modified = QFileInfo(key).lastModified().toUTC();
    const bool settled = kept.modified.isValid() && kept.modified.msecsTo(kept.listed_at) >= settled_folder_ms;
    return key == kept.folder && modified.isValid() && modified == kept.modified && settled;
}
}  // namespace

namespace
{
bool kept_names_of_stem(const QString& folder, const QString& stem, std::set<QString>& files)
{
    const QString key = QDir::cleanPath(folder);
    if (key != kept.folder || kept_changes.folder() != key)
        return false;
    const kept_photo_listing& listing = kept_photo_files(folder);
    if (listing.folder != key || kept_changes.folder() != key)
        return false;
    const QString prefix = QDir(folder).absoluteFilePath(stem) + QLatin1Char('.');
    for (auto it = listing.files.lower_bound(prefix); it != listing.files.end() && it->startsWith(prefix); ++it)
        files.insert(*it);
    return true;
}
}  // namespace

const kept_photo_listing& kept_photo_files(const QString& folder)
{
    const QString key = QDir::cleanPath(folder);
    if (kept_listing_is_current(key, folder))
        return kept;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Read beside the window: a folder on a share that stopped answering
    // holds that thread, and is taken as empty for now, to be listed again
    // at the next look. Side files are written into the photo folder: what
    // killed writes left there goes first, on the same thread, so that no
    // other thread holds the folder open while the window watches it.
    struct listing
    {
        QDateTime modified;
        std::set<QString> files;
    };
    const auto read = std::make_shared<listing>();
    const bool answered =
        folder.isEmpty() ||
        wait_beside(QCoreApplication::translate("MainWindow", "Listing the folder \"%1\".").arg(key), [read, key, folder] {
            zev::remove_leftover_temporaries_once(key);
            read->modified = QFileInfo(key).lastModified().toUTC();
            read->files = list_photo_files(folder);
        });
    if (!answered)
        qWarning("The folder '%s' did not answer its listing; it is taken as empty until it is listed again.",
                 qUtf8Printable(zev::log_excerpt(key)));
    const QDateTime modified = read->modified;
    std::set<QString> files = std::move(read->files);
    // An unchanged listing keeps its generation: its users need not start over.
    if (key != kept.folder || files != kept.files)
        ++kept.generation;
    kept.folder = key;
    kept.modified = modified;
    kept.listed_at = now;
    kept.files = std::move(files);
    kept_stale = !answered;
    // The watch began before the listing: a temporary made since is told.
    if (answered && kept_changes.folder() == key && !temporaries_swept)
    {
        temporary_names = sweep_temporaries(key);
        temporaries_swept = true;
    }
    return kept;
}

bool kept_side_file_temporaries(const QString& folder, const QString& base, QStringList& paths)
{
    const QString key = QDir::cleanPath(folder);
    if (key.isEmpty() || key != kept.folder || kept_changes.folder() != key)
        return false;
    take_kept_changes();
    if (kept_changes.folder() != key)
        return false;
    if (!temporaries_swept)
    {
        temporary_names = sweep_temporaries(key);
        temporaries_swept = true;
    }
    const QString prefix = QLatin1Char('.') + base + QLatin1Char('.');
    for (auto it = temporary_names.lower_bound(prefix); it != temporary_names.end() && it->startsWith(prefix);)
    {
        const QString path = join_dir(key) + *it;
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
        {
            it = temporary_names.erase(it);
            continue;
        }
        if (info.isFile() && !info.isSymLink())
            paths << path;
        ++it;
    }
    return true;
}

int side_file_temporary_scans()
{
    return temporary_scans;
}

void count_side_file_temporary_scan()
{
    ++temporary_scans;
}

void note_own_photo_write(const QString& path)
{
    const QFileInfo info(path);
    // The kept folder by whatever path the write took (a link, a bind mount).
    if (kept.folder.isEmpty() || kept_changes.folder() != kept.folder ||
        !is_same_place(info.absolutePath(), kept.folder))
        return;
    own_writes.insert(QFile::encodeName(info.fileName()));
    const QString absolute = QDir(kept.folder).absoluteFilePath(info.fileName());
    const bool listed = is_listed_entry(absolute);
    if (listed == (kept.files.count(absolute) != 0))
        return;
    if (listed)
        kept.files.insert(absolute);
    else
        kept.files.erase(absolute);
    ++kept.generation;
}

QString step_target(const std::set<QString>& files, const QString& current, int direction)
{
    return step_target(files, current, direction, [](const QString&) { return true; });
}

QString step_target(const std::set<QString>& files, const QString& current, int direction,
                    const std::function<bool(const QString&)>& keep)
{
    const auto found = files.find(current);
    const bool forwards = direction == 0;
    if (found == files.end() || !keep(*found))
    {
        // Not in the list: the first file going forwards, the last going backwards.
        if (forwards)
        {
            for (auto it = files.begin(); it != files.end(); ++it)
                if (keep(*it))
                    return *it;
        }
        else
        {
            for (auto it = files.rbegin(); it != files.rend(); ++it)
                if (keep(*it))
                    return *it;
        }
        return QString();
    }
    // Around the list from current, wrapping at both ends; current itself
    // when no other file is kept.
    auto it = found;
    do
    {
        if (forwards)
        {
            ++it;
            if (it == files.end())
                it = files.begin();
        }
        else
        {
            if (it == files.begin())
                it = files.end();
            --it;
        }
    } while (it != found && !keep(*it));
    return *it;
}

document_wait_clock set_document_wait_clock(document_wait_clock clock)
{
    std::swap(installed_clock, clock);
    return clock;
}

file_stamp file_stamp::of(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified()};
}

seen_file seen_file::of(const QString& path)
{
    const std::function<qint64()>& now = installed_clock.now_ms;
    return {path, file_stamp::of(path), now ? now() : steady_now_ms()};
}

photo_path_kind kind_of_photo_path(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return photo_path_kind::folder;
    // QFileInfo::isFile is true for regular files only (after following links).
    if (info.isFile())
        return photo_path_kind::file;
    return photo_path_kind::other;
}

bool file_size_wait::run(const QString& path, int max_growth_ms, const seen_file* seen_before)
{
    if (running())
    {
        qDebug("A photo is already being waited for; the request for '%s' is refused.",
               qUtf8Printable(zev::log_excerpt(path)));
        return false;
    }
    if (kind_of_photo_path(path) != photo_path_kind::file)
        return true;
    const document_wait_clock clock = installed_clock;
    const std::function<qint64()> now = clock.now_ms ? clock.now_ms : steady_now_ms;
    const qint64 start = now();
    // A file seen unchanged since a look taken before is waited for only
    // until that look is one interval old: the same look again then tells
    // that it stood still for a whole interval.
    const bool seen_unchanged = seen_before != nullptr && seen_before->path == path &&
                                seen_before->stamp.size >= 0 && file_stamp::of(path) == seen_before->stamp;
    const qint64 seen_age = seen_unchanged ? start - seen_before->seen_at_ms : 0;
    if (seen_unchanged && seen_age >= clock.check_interval_ms)
        return true;
    bool settles_by_seen = seen_unchanged;
    QFileInfo info(path);
    qint64 size = info.size();

    QEventLoop local_loop;
    bool done = false;
    QTimer check;
    check.setInterval(settles_by_seen ? int(clock.check_interval_ms - seen_age) : clock.check_interval_ms);
    QObject::connect(&check, &QTimer::timeout, &local_loop, [&] {
        if (settles_by_seen)
        {
            // Otherwise the size is watched from here, a whole interval at a time.
            settles_by_seen = false;
            check.setInterval(clock.check_interval_ms);
            if (now() - seen_before->seen_at_ms >= clock.check_interval_ms &&
                file_stamp::of(path) == seen_before->stamp)
            {
                done = true;
                local_loop.quit();
                return;
            }
            info.refresh();
            size = info.size();
            return;
        }
        const qint64 elapsed = now() - start;
        info.refresh();
        const qint64 grown_to = info.size();
        if (grown_to <= size || elapsed >= max_growth_ms)
        {
            done = true;
            local_loop.quit();
        }
        size = grown_to;
    });
    ended = false;
    loop = &local_loop;
    check.start();
    local_loop.exec();
    loop = nullptr;
    // Without its own end the loop was left by end() or by the application
    // quitting, which ends every running event loop.
    return done && !ended;
}

void file_size_wait::end()
{
    if (loop == nullptr)
        return;
    ended = true;
    loop->quit();
}

bool wait_until_file_stops_growing(const QString& path, int max_growth_ms)
{
    file_size_wait wait;
    return wait.run(path, max_growth_ms);
}
}  // namespace vel
