#include "src/document/kept_photo_listing.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "src/document/folder_change_watch_impl.h"
#include "src/document/folder_entries_impl.h"
#include "src/document/folder_listing.h"
#include "src/document/output_guard.h"
#include "src/document/wait_beside.h"
#include "toolkit/core/leftover_sweep.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/files/image_file_types.h"

namespace vel
{
namespace
{
// A folder changed less than this before it was listed may change again
// within its file system's time resolution without its time moving on.
constexpr qint64 settled_folder_ms = 3000;

kept_photo_listing kept;
// Tells the kept listing which entries of its folder changed since it was
// read; without it (a file system that cannot watch) the folder's time
// decides.
folder_change_watch kept_changes;
// Names this program wrote into the kept folder since the changes were last
// taken: the listing already holds what became of them.
std::set<QByteArray> own_writes;

bool may_be_listed(const QByteArray& name);

// How deep listing steps nest, and the folders that did not answer in the
// step under way.
int step_depth = 0;
std::set<QString> unanswered_in_step;

// The folders whose listing is waited for now: a call for one of them made
// meanwhile, from the events the wait lets through, does not list it again.
std::set<QString> listings_under_way;
struct listing_under_way
{
    explicit listing_under_way(const QString& folder) : folder(folder), marked(listings_under_way.insert(folder).second) {}
    ~listing_under_way()
    {
        if (marked)
            listings_under_way.erase(folder);
    }
    listing_under_way(const listing_under_way&) = delete;
    listing_under_way& operator=(const listing_under_way&) = delete;
    const QString folder;
    const bool marked;
};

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

// unanswered: the folder did not answer a look made here; it is then not
// listed again in this call.
bool kept_listing_is_current(const QString& key, const QString& folder, bool& unanswered)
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
    unanswered = kept_changes.unanswered();
    if (unanswered)
        return false;
    // Unwatched: the folder's time tells of changes, looked at beside the
    // window.
    const auto read = std::make_shared<QDateTime>();
    unanswered = !wait_beside(QCoreApplication::translate("MainWindow", "Listing the folder \"%1\".").arg(key),
                              [read, key] { *read = QFileInfo(key).lastModified().toUTC(); });
    if (unanswered)
        return false;
    const QDateTime modified = *read;
    const bool settled = kept.modified.isValid() && kept.modified.msecsTo(kept.listed_at) >= settled_folder_ms;
    return key == kept.folder && modified.isValid() && modified == kept.modified && settled;
}
}  // namespace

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
listing_step::listing_step()
{
    ++step_depth;
}

listing_step::~listing_step()
{
    if (--step_depth == 0)
        unanswered_in_step.clear();
}

const kept_photo_listing* kept_photo_files_at_hand(const QString& folder)
{
    const QString key = QDir::cleanPath(folder);
    if (folder.isEmpty() || key != kept.folder || kept_changes.folder() != key || listings_under_way.count(key) != 0)
        return nullptr;
    take_kept_changes();
    return kept_stale ? nullptr : &kept;
}

const kept_photo_listing& kept_photo_files(const QString& folder)
{
    const QString key = QDir::cleanPath(folder);
    // Being listed further out, or not answered earlier in this step: taken
    // as it stands (a folder not listed yet as empty), not asked again.
    const bool under_way = !folder.isEmpty() && listings_under_way.count(key) != 0;
    bool unanswered = under_way || (step_depth > 0 && !folder.isEmpty() && unanswered_in_step.count(key) != 0);
    if (unanswered && key == kept.folder)
        return kept;
    const listing_under_way listing_mark(key);
    if (!unanswered && kept_listing_is_current(key, folder, unanswered))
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
        std::set<QString> temporaries;
    };
    const auto read = std::make_shared<listing>();
    // The watch began before the listing: a temporary made since is told.
    const bool sweep = kept_changes.folder() == key && !temporaries_swept;
    const bool answered =
        folder.isEmpty() ||
        (!unanswered && wait_beside(QCoreApplication::translate("MainWindow", "Listing the folder \"%1\".").arg(key), [read, key, folder, sweep] {
            zev::remove_leftover_temporaries_once(key);
            read->modified = QFileInfo(key).lastModified().toUTC();
            read->files = list_photo_files(folder);
            if (sweep)
                read->temporaries = sweep_temporaries(key);
        }));
    if (!answered && !under_way)
        qWarning("The folder '%s' did not answer its listing; it is taken as empty until it is listed again.",
                 qUtf8Printable(zev::log_excerpt(key)));
    if (!answered && !under_way && step_depth > 0)
        unanswered_in_step.insert(key);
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
    if (answered && sweep && kept_changes.folder() == key && !temporaries_swept)
    {
        temporary_names = std::move(read->temporaries);
        temporaries_swept = true;
    }
    return kept;
}

bool kept_side_file_temporaries(const QString& folder, const QString& base, QStringList& paths)
{
    const kept_temporaries known = kept_side_file_temporary_names(folder, base);
    if (!known.kept)
        return false;
    const temporaries_look look = look_at_side_file_temporaries(folder, base, known);
    note_side_file_temporaries(folder, look);
    paths << look.files;
    return true;
}

kept_temporaries kept_side_file_temporary_names(const QString& folder, const QString& base)
{
    kept_temporaries known;
    const QString key = QDir::cleanPath(folder);
    if (key.isEmpty() || key != kept.folder || kept_changes.folder() != key)
        return known;
    take_kept_changes();
    if (kept_changes.folder() != key)
        return known;
    known.kept = true;
    known.swept = temporaries_swept;
    const QString prefix = QLatin1Char('.') + base + QLatin1Char('.');
    for (auto it = temporary_names.lower_bound(prefix); it != temporary_names.end() && it->startsWith(prefix); ++it)
        known.candidates << join_dir(key) + *it;
    return known;
}

temporaries_look look_at_side_file_temporaries(const QString& folder, const QString& base,
                                               const kept_temporaries& known)
{
    temporaries_look look;
    const QString key = QDir::cleanPath(folder);
    QStringList candidates = known.candidates;
    if (!known.swept)
    {
        look.swept = true;
        look.names = sweep_temporaries(key);
        candidates.clear();
        const QString prefix = QLatin1Char('.') + base + QLatin1Char('.');
        for (auto it = look.names.lower_bound(prefix); it != look.names.end() && it->startsWith(prefix); ++it)
            candidates << join_dir(key) + *it;
    }
    for (const QString& path : candidates)
    {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            look.gone << info.fileName();
        else if (info.isFile() && !info.isSymLink())
            look.files << path;
    }
    return look;
}

void note_side_file_temporaries(const QString& folder, const temporaries_look& look)
{
    const QString key = QDir::cleanPath(folder);
    // The kept folder changed meanwhile: what was found is of no use to it.
    if (key != kept.folder || kept_changes.folder() != key)
        return;
    if (look.swept && !temporaries_swept)
    {
        // Names the file system told of during the look stay known.
        temporary_names.insert(look.names.begin(), look.names.end());
        temporaries_swept = true;
    }
    for (const QString& name : look.gone)
        temporary_names.erase(name);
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
    if (kept.folder.isEmpty() || kept_changes.folder() != kept.folder)
        return;
    // The kept folder by whatever path the write took (a link, a bind mount),
    // and what the entry is now, are looked at beside the window. Unanswered,
    // nothing is noted: the watch tells of the entry, and the folder is
    // listed again.
    const QString folder = kept.folder;
    const QString absolute = QDir(folder).absoluteFilePath(info.fileName());
    struct look
    {
        bool same_place = false;
        bool listed = false;
    };
    const auto found = std::make_shared<look>();
    job_beside looking([found, path, folder, absolute] {
        found->same_place = is_same_place(QFileInfo(path).absolutePath(), folder);
        if (found->same_place)
            found->listed = is_listed_entry(absolute);
    });
    const QString what =
        QCoreApplication::translate("vel::path_look", "Looking at \"%1\".").arg(info.fileName());
    if (!looking.wait(what, nullptr, write_quiet) || !found->same_place || kept.folder != folder ||
        kept_changes.folder() != folder)
        return;
    own_writes.insert(QFile::encodeName(info.fileName()));
    const bool listed = found->listed;
    if (listed == (kept.files.count(absolute) != 0))
        return;
    if (listed)
        kept.files.insert(absolute);
    else
        kept.files.erase(absolute);
    ++kept.generation;
}
}  // namespace vel
