#include "src/document/output_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "src/document/folder_listing.h"
#include "src/document/kept_photo_listing.h"
#include "src/document/output_names.h"
#include "src/document/path_look.h"
#include "src/document/picture_fingerprint.h"
#include "src/document/side_file.h"
#include "src/document/wait_beside.h"
#include "toolkit/core/path_aside.h"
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

QString tag_of(const exif_tag_map& tags, const QString& tag)
{
    const auto found = tags.find(tag);
    return found == tags.end() ? QString() : found->second;
}

exif_tag_map read_claim_tags(const QString& file)
{
    return zev::exiftool::read_selected_tags(
        file, {output_mark_tag(), fingerprint_tag(), QStringLiteral("Description")});
}

bool is_side_file_name(const QString& file)
{
    return file.endsWith(QLatin1String(".brush"));
}

// The files written for a photo in this process, with the size and time
// they had when written; a file changed since is no longer known.
struct written_file
{
    QString photo;
    QString fingerprint;  // of the picture it was written for, as read
    qint64 size = -1;
    QDateTime modified;
};

std::map<QString, written_file>& written_files()
{
    static std::map<QString, written_file> files;
    return files;
}

// Guards written_files: the claims are also asked beside the window, by
// looks that may still run after their wait was given up.
std::mutex& written_files_lock()
{
    static std::mutex lock;
    return lock;
}

std::optional<written_file> written_entry(const QString& file)
{
    // Through the child kept for file calls: a share that stalls holds that
    // child, never this thread (a look beside the window asks this too).
    const path_look info = look_at_path_here(file);
    if (!info.exists)
        return std::nullopt;
    const QString canonical = QFile::decodeName(zev::canonical_path_aside(QFile::encodeName(file)));
    const qint64 size = info.stamp.size;
    const QDateTime modified = info.stamp.modified;
    const std::lock_guard<std::mutex> guard(written_files_lock());
    const auto found = written_files().find(canonical);
    if (found == written_files().end() || found->second.size != size || found->second.modified != modified)
        return std::nullopt;
    return found->second;
}

bool written_for(const QString& file, const QString& photo_path, const QString& photo_fingerprint)
{
    const std::optional<written_file> entry = written_entry(file);
    return entry && entry->photo == canonical_photo_path(photo_path) &&
           entry->fingerprint == photo_fingerprint;
}

bool holds_brush_record(const exif_tag_map& tags)
{
    return locate_brush_payload(tag_of(tags, QStringLiteral("Description")).toStdString()).has_value();
}

bool is_own_side_file_path(const QString& file, const QString& photo_path)
{
    const QString own = brush_side_file(photo_path);
    if (is_same_file(file, own) || QFileInfo(file).absoluteFilePath() == QFileInfo(own).absoluteFilePath())
        return true;
    const QFileInfo side(file);
    const QFileInfo derived(own);
    const QByteArray folder = zev::canonical_path_aside(QFile::encodeName(side.absolutePath()));
    return !folder.isEmpty() && side.fileName() == derived.fileName() &&
           folder == zev::canonical_path_aside(QFile::encodeName(derived.absolutePath()));
}

// Whose an output is by its mark and fingerprint.
file_claim claim_by_mark(const QString& mark, const QString& fingerprint, const QString& photo_path,
                         const QString& photo_fingerprint)
{
    if (mark.isEmpty() || QDir::isRelativePath(mark))
        return {file_ownership::unmarked, QString()};
    const bool same_picture = !fingerprint.isEmpty() && fingerprint == photo_fingerprint;
    if (canonical_photo_path(mark) == canonical_photo_path(photo_path))
    {
        // A mark of an earlier version, without a fingerprint: own, never proven.
        if (fingerprint.isEmpty())
            return {file_ownership::own, QString(), false};
        if (same_picture)
            return {file_ownership::own, QString(), true};
        return {file_ownership::earlier_picture_output, mark};
    }
    // The marked photo is gone from its place and this photo, of the same
    // name, is that picture: its folder was moved.
    const QFileInfo marked(mark);
    if (same_picture && !marked.exists() && !marked.isSymLink() && marked.fileName() == file_name_of(photo_path))
        return {file_ownership::own, QString(), false};
    return {file_ownership::other_output, mark};
}

// The photo of side_file's folder whose side file side_file is, when that is
// another picture than photo_path: an image file of the folder (links to
// files included) with the side file's name stem that is neither photo_path
// (by what it leads to) nor an output of it. Empty when side_file is
// photo_path's own side file or belongs to no other photo.
QString other_photo_of_side_file(const QString& side_file, const QString& photo_path,
                                 const QString& photo_fingerprint)
{
    const QFileInfo side(side_file);
    if (is_own_side_file_path(side_file, photo_path))
        return QString();
    if (QDir(side.absolutePath()).canonicalPath().isEmpty())
        return QString();
    const QString stem = output_stem(side_file);
    QDir folder(side.absolutePath());
    folder.setFilter(QDir::Files | QDir::NoDotAndDotDot);
    folder.setSorting(QDir::Name);
    folder.setNameFilters(zev::image_file_extensions());
    for (const QFileInfo& entry : folder.entryInfoList())
    {
        if (entry.suffix().toLower() == QLatin1String("brush"))
            continue;
        const QString file = entry.absoluteFilePath();
        if (output_stem(file) != stem || is_same_file(file, photo_path))
            continue;
        const exif_tag_map tags = read_claim_tags(file);
        if (claim_by_mark(tag_of(tags, output_mark_tag()), tag_of(tags, fingerprint_tag()), photo_path,
                          photo_fingerprint)
                .kind == file_ownership::own)
            continue;
        return file;
    }
    return QString();
}

file_claim claim_of_side_file(const QString& file, const QString& photo_path, const QString& photo_fingerprint)
{
    const QString other = other_photo_of_side_file(file, photo_path, photo_fingerprint);
    if (!other.isEmpty())
        return {file_ownership::other_side_file, other};
    const exif_tag_map tags = read_claim_tags(file);
    if (!holds_brush_record(tags))
        return {file_ownership::unmarked, QString()};
    // The fingerprint says whose edits it holds, whatever photos share its
    // name: the photo's own picture, a photo of the same stem, or another
    // picture that had the photo's name.
    const QString fingerprint = tag_of(tags, fingerprint_tag());
    // A brush file at no photo's side-file name (one written beside a name
    // chosen to save under) holds the edits of the picture its fingerprint
    // names: another picture's stay that picture's.
    if (!is_own_side_file_path(file, photo_path))
    {
        if (!fingerprint.isEmpty() && fingerprint != photo_fingerprint)
            return {file_ownership::other_picture_brush_file, QString()};
        return {file_ownership::own, QString(), written_for(file, photo_path, photo_fingerprint)};
    }
    if (!fingerprint.isEmpty() && fingerprint == photo_fingerprint)
        return {file_ownership::own, QString(), true};
    if (!fingerprint.isEmpty())
    {
        const QString sharer = photo_sharing_side_file_of(photo_path, fingerprint);
        if (!sharer.isEmpty())
            return {file_ownership::shared_side_file, sharer};
        return {file_ownership::earlier_picture_side_file, QString()};
    }
    // An earlier version's side file, without a fingerprint: where another
    // photo has the same stem, the name cannot tell whose edits it holds.
    const QStringList sharing = photos_sharing_stem(photo_path);
    if (!sharing.isEmpty())
        return {file_ownership::shared_side_file, sharing.first()};
    return {file_ownership::own, QString(), true};
}
}  // namespace

const QString& output_mark_tag()
{
    static const QString tag = QStringLiteral("DerivedFromFilePath");
    return tag;
}

const QString& fingerprint_tag()
{
    static const QString tag = QStringLiteral("DerivedFromDocumentID");
    return tag;
}

QString canonical_photo_path(const QString& photo_path)
{
    // Resolved by the child kept for file calls: a drive that stalls holds that child.
    const QFileInfo info(photo_path);
    const QString file = QFile::decodeName(zev::canonical_path_aside(QFile::encodeName(info.absoluteFilePath())));
    if (!file.isEmpty())
        return file;
    const QString folder = QFile::decodeName(zev::canonical_path_aside(QFile::encodeName(info.absolutePath())));
    if (folder.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return folder == QLatin1String("/") ? folder + info.fileName() : folder + QLatin1Char('/') + info.fileName();
}

void add_output_mark(exif_tag_map& tags, const QString& photo_path, const QString& photo_fingerprint)
{
    // A mark copied with the photo's own tags gives way to this one.
    const auto is_tag = [](const QString& name, const QString& tag) {
        return name.compare(tag, Qt::CaseInsensitive) == 0 ||
               name.endsWith(QLatin1Char(':') + tag, Qt::CaseInsensitive);
    };
    for (auto it = tags.begin(); it != tags.end();)
    {
        const bool is_mark = is_tag(it->first, output_mark_tag()) || is_tag(it->first, fingerprint_tag());
        it = is_mark ? tags.erase(it) : std::next(it);
    }
    tags[output_mark_tag()] = canonical_photo_path(photo_path);
    if (!photo_fingerprint.isEmpty())
        tags[fingerprint_tag()] = photo_fingerprint;
}

bool is_same_file(const QString& a, const QString& b)
{
    return look_at_path_here(a).is_file && is_same_place(a, b);
}

bool is_same_place(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Through the child kept for looks: a drive that stalls holds that child.
    const path_look first = look_at_path_here(a);
    const path_look second = look_at_path_here(b);
    if (!first.answered || !second.answered)
        return false;
    if (first.exists && second.exists)
        return first.device == second.device && first.inode == second.inode;
    if (first.exists || second.exists)
        return false;
    // Neither is there yet (or a link leads nowhere): one name in one folder.
    const QFileInfo first_info(a);
    const QFileInfo second_info(b);
    return first_info.fileName() == second_info.fileName() && !first_info.fileName().isEmpty() &&
           look_at_path_here(first_info.absolutePath()).is_dir &&
           is_same_place(first_info.absolutePath(), second_info.absolutePath());
}

file_claim claim_of(const QString& file, const QString& photo_path, const QString& read_fingerprint)
{
    const QFileInfo info(file);
    const path_look look = look_at_path_here(file);
    // A file whose drive does not answer is taken for anything but one a save may write.
    if (!look.answered)
        return {file_ownership::unmarked, QString()};
    if (!look.exists && !look.is_link)
    {
        // Another photo's side file is its own even before it is written:
        // this photo's edits would be that photo's markings.
        if (!photo_path.isEmpty() && is_side_file_name(info.fileName()))
        {
            const QString owner = other_photo_of_side_file(file, photo_path, read_fingerprint);
            if (!owner.isEmpty())
                return {file_ownership::other_side_file, owner};
        }
        return {file_ownership::absent, QString()};
    }
    // A link leading nowhere would be written through to wherever it points.
    if (!look.is_file)
        return {file_ownership::unmarked, QString()};
    if (!photo_path.isEmpty() && is_same_file(file, photo_path))
        return {file_ownership::the_photo, QString()};
    if (photo_path.isEmpty())
        return {file_ownership::unmarked, QString()};
    const QString& photo_fingerprint = read_fingerprint;
    if (is_side_file_name(info.fileName()))
        return claim_of_side_file(file, photo_path, photo_fingerprint);
    if (written_for(file, photo_path, photo_fingerprint))
        return {file_ownership::own, QString(), true};
    const exif_tag_map tags = read_claim_tags(file);
    return claim_by_mark(tag_of(tags, output_mark_tag()), tag_of(tags, fingerprint_tag()), photo_path,
                         photo_fingerprint);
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
    case file_ownership::earlier_picture_output:
        return text("an output saved for another picture that was at \"%1\"").arg(claim.owner);
    case file_ownership::other_side_file:
        return text("the brush side file of the photo \"%1\"").arg(claim.owner);
    case file_ownership::shared_side_file:
        return text("the brush side file of the photo \"%1\", which has this photo's name stem").arg(claim.owner);
    case file_ownership::earlier_picture_side_file:
        return text("the brush side file of another picture that had this photo's name");
    case file_ownership::other_picture_brush_file:
        return text("a brush file holding the edits of another picture");
    default:
        return text("a file Veltrim did not save for this photo");
    }
}

void set_side_file_fingerprint(exif_tag_map& tags, const QString& photo_fingerprint)
{
    for (auto it = tags.begin(); it != tags.end();)
    {
        const bool is_fingerprint = it->first.compare(fingerprint_tag(), Qt::CaseInsensitive) == 0 ||
                                    it->first.endsWith(QLatin1Char(':') + fingerprint_tag(), Qt::CaseInsensitive);
        it = is_fingerprint ? tags.erase(it) : std::next(it);
    }
    // An empty value removes a fingerprint the file held before.
    tags[fingerprint_tag()] = photo_fingerprint;
}

void note_written_for(const QString& file, const QString& photo_path, const QString& photo_fingerprint)
{
    if (photo_path.isEmpty())
        return;
    // Looked at as written_entry looks at it, through the child kept for
    // file calls.
    const path_look info = look_at_path_here(file);
    if (!info.is_file)
        return;
    const written_file entry{canonical_photo_path(photo_path), photo_fingerprint, info.stamp.size,
                             info.stamp.modified};
    const QString canonical = QFile::decodeName(zev::canonical_path_aside(QFile::encodeName(file)));
    if (canonical.isEmpty())
        return;
    const std::lock_guard<std::mutex> guard(written_files_lock());
    written_files()[canonical] = entry;
}

bool is_written_by_this_program(const QString& file)
{
    return is_written_in_this_session(file) || carries_mark_of_this_program(file);
}

bool is_written_in_this_session(const QString& file)
{
    return written_entry(file).has_value();
}

bool carries_mark_of_this_program(const QString& file)
{
    // Through the child kept for looks: a share that stalls holds that child.
    if (!look_at_path_here(file).is_file)
        return false;
    const exif_tag_map tags = read_claim_tags(file);
    const QString mark = tag_of(tags, output_mark_tag());
    if (!mark.isEmpty() && !QDir::isRelativePath(mark))
        return true;
    return is_side_file_name(file) && holds_brush_record(tags);
}

namespace
{
// The name with the case of each letter turned over; the name itself when
// it has no letter of two cases.
QString case_turned(const QString& name)
{
    QString turned = name;
    for (QChar& c : turned)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    return turned;
}

// Whether the folder finds a name of the entry whatever its case (a FAT
// card): the photo's name with its case turned over names the photo there.
// One inode tells where the driver has it; a FUSE driver gives each name a
// number of its own, so there a name the folder does not hold as it is
// spelt, yet finds, is another spelling of an entry.
bool finds_names_regardless_of_case(const QFileInfo& photo)
{
    const QString turned = case_turned(photo.fileName());
    if (turned == photo.fileName())
        return false;
    const QString alias = photo.absolutePath() + QLatin1Char('/') + turned;
    // Looked at and listed through the children kept for them: a share that
    // stalls holds those, never this thread.
    if (!look_at_path_here(alias).exists)
        return false;
    if (is_same_place(alias, photo.absoluteFilePath()))
        return true;
    std::vector<zev::folder_entry> entries;
    zev::list_aside(QFile::encodeName(photo.absolutePath()), entries);
    const QByteArray spelt = QFile::encodeName(turned);
    return std::none_of(entries.begin(), entries.end(),
                        [&spelt](const zev::folder_entry& entry) { return entry.name == spelt; });
}
}  // namespace

namespace
{
// photos_sharing_stem; same_case: the names of the stem in the photo's
// folder when the caller has them (the kept listing's, taken on the window's
// thread), else the folder is listed.
QStringList photos_sharing_stem_of(const QString& photo_path, const std::set<QString>* same_case)
{
    QStringList others;
    const QFileInfo photo(photo_path);
    if (!look_at_path_here(photo_path).is_file)
        return others;
    const QString stem = output_stem(photo_path);
    for (const QString& file : same_case != nullptr ? *same_case : list_photo_files_named(photo.absolutePath(), stem))
        if (output_stem(file) == stem && file != photo.absoluteFilePath())
            others << file;
    // Where the folder finds names regardless of case, "shoe.jpg" and
    // "SHOE.png" have one side file and one set of outputs too.
    if (!finds_names_regardless_of_case(photo))
        return others;
    // The photo's own entry, spelt as the folder holds it, is no other photo
    // (a FUSE driver gives each spelling an inode of its own).
    for (const QString& file : list_photo_files_named(photo.absolutePath(), stem, Qt::CaseInsensitive))
    {
        if (output_stem(file) != stem && file.compare(photo.absoluteFilePath(), Qt::CaseInsensitive) != 0 &&
            !is_same_file(file, photo_path))
            others << file;
    }
    return others;
}
}  // namespace

QStringList photos_sharing_stem(const QString& photo_path)
{
    return photos_sharing_stem_of(photo_path, nullptr);
}

QString photo_sharing_side_file_of(const QString& photo_path, const QString& fingerprint)
{
    if (fingerprint.isEmpty())
        return QString();
    for (const QString& other : photos_sharing_stem(photo_path))
        if (picture_fingerprint(other) == fingerprint)
            return other;
    return QString();
}

void warn_of_shared_stem(const QString& photo_path)
{
    const QString photo = QFileInfo(photo_path).absoluteFilePath();
    // The kept listing's names of the stem are taken here; the looks at the
    // photo and its folder run beside the window. Only log lines follow from
    // them: the window waits for them a short while, then the job writes
    // them when its drive answers.
    std::set<QString> kept_names;
    const bool known = kept_names_of_stem(QFileInfo(photo_path).absolutePath(), output_stem(photo_path), kept_names);
    job_beside look([photo_path, photo, known, kept_names] {
        for (const QString& other : photos_sharing_stem_of(photo_path, known ? &kept_names : nullptr))
            qWarning("'%s' and '%s' have one side-file name '%s' and one set of output names; each keeps only its "
                     "own picture's edits and outputs there, and asks before using or replacing the other's.",
                     qUtf8Printable(photo), qUtf8Printable(other), qUtf8Printable(brush_side_file(photo)));
    });
    look.wait_quietly(write_quiet);
}

QStringList own_side_files_of_folder(const QString& folder, const brush_record_test& holds_record)
{
    std::set<QString> side_files;
    for (const QString& photo : list_photo_files(folder))
    {
        const QString side_file = brush_side_file(photo);
        const path_look look = look_at_path_here(side_file);
        if (side_files.count(side_file) == 0 && look.is_file && !look.is_link && holds_record(side_file))
            side_files.insert(side_file);
    }
    return QStringList(side_files.begin(), side_files.end());
}

QString brush_copy_refusal(const QString& target, const QString& current_photo, const QString& read_fingerprint)
{
    const file_claim claim = claim_of(target, current_photo, read_fingerprint);
    switch (claim.kind)
    {
    case file_ownership::absent:
    case file_ownership::own:
        return QString();
    case file_ownership::the_photo:
        return QStringLiteral("it is the open photo");
    case file_ownership::other_side_file:
        return QStringLiteral("it is the brush side file of the photo '%1'").arg(claim.owner);
    default:
        break;
    }
    if (!look_at_path_here(target).is_file)
        return QStringLiteral("it exists and is no file");
    if (!holds_brush_record(read_claim_tags(target)))
        return QStringLiteral("it exists and holds no brush record");
    return QStringLiteral("it is %1").arg(owner_description(claim));
}
}  // namespace vel
