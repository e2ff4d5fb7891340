// Listing the photos of a folder, choosing the neighbour of a photo in such a
// list, and the waits of the document flow.
#pragma once

#include <functional>
#include <set>

#include <QDateTime>
#include <QDir>
#include <QFileInfoList>
#include <QString>

class QEventLoop;

namespace vel
{
// Prepares dir for listing its image files: regular files only (no folders,
// symbolic links, "." or ".."; hidden files, on Linux names beginning with
// ".", are not listed), Qt's case-sensitive name order, the name patterns of
// zev::image_file_extensions matched without regard to case.
void set_image_dir_filter(QDir& dir);

// Removes the brush side files (suffix "brush" in any case); the others keep
// their order.
void drop_brush_files(QFileInfoList& entries);

// The folder with "/" appended.
QString join_dir(const QString& folder);

// The image files of the folder, filtered and ordered as set_image_dir_filter
// says, side files dropped.
QFileInfoList photo_entries(const QString& folder);

// The absolute paths of the image files of the folder, side files dropped.
std::set<QString> list_photo_files(const QString& folder);

// How many times list_photo_files has read a whole folder in this process.
int photo_folder_listings();

// The image files of the folder named stem, a dot and any extension, as
// list_photo_files gives them: only the names that may match are examined,
// however many files the folder holds. Wildcard characters in stem match
// themselves. With Qt::CaseInsensitive, a stem spelt in any case matches
// (the folder is then read itself).
std::set<QString> list_photo_files_named(const QString& folder, const QString& stem,
                                         Qt::CaseSensitivity stem_case = Qt::CaseSensitive);

// The listing of one folder kept from call to call: list_photo_files is read
// again only when another folder is asked for, or when the file system told
// of an entry made, removed or renamed in the folder by others that may be
// listed (an image file, no side file). Where the folder cannot be watched,
// its modification time decides: read again when it moved on, or when the
// kept listing was made so soon after the folder changed that a change
// within the file system's time resolution could have gone unseen. An
// unreachable folder is listed on every call. generation changes whenever
// files may have.
struct kept_photo_listing
{
    QString folder;
    QDateTime modified;
    QDateTime listed_at;
    std::set<QString> files;
    quint64 generation = 0;
};
const kept_photo_listing& kept_photo_files(const QString& folder);

// Tells the kept listing of a file this program wrote (or replaced, or
// removed) at path: when it lies in the kept folder the listing takes it as
// it is now, without reading the folder again.
void note_own_photo_write(const QString& path);

// The hidden side-file temporaries of folder whose names begin with "." +
// base + "." and end in ".brush" (regular files, no symbolic links), as the
// kept listing knows them: those that were there when the kept folder was
// listed and those the file system told of since, without reading the
// folder again. False when folder is not the kept folder or is not watched:
// the caller then looks through the folder itself.
bool kept_side_file_temporaries(const QString& folder, const QString& base, QStringList& paths);

// How many times a whole folder was read for side-file temporaries in this
// process (by the kept listing or by a caller looking itself).
int side_file_temporary_scans();
void count_side_file_temporary_scan();

// The image files of the folder whose names Qt cannot name: their bytes are
// no valid text in the file-name encoding (UTF-8), so QFile::decodeName
// cannot give them back to QFile::encodeName, and Qt's listings pass over
// them. Shown as decodeName gives them (with replacement characters).
QStringList undecodable_image_names(const QString& folder);

// The file after (direction 0) or before (1) current in files, wrapping at
// both ends. A current path not in the list gives the first file going
// forwards and the last going backwards; an empty list gives an empty path.
QString step_target(const std::set<QString>& files, const QString& current, int direction);
// The same over the files that keep accepts only, as if the others were not
// in the list.
QString step_target(const std::set<QString>& files, const QString& current, int direction,
                    const std::function<bool(const QString&)>& keep);

// The clock of the file-size wait: a monotonic time in milliseconds and the
// interval of the timer that checks the size again. Tests install a clock of
// their own so that no wait takes wall-clock time; an empty now_ms stands for
// the steady clock. Returns the clock installed before.
struct document_wait_clock
{
    std::function<qint64()> now_ms;
    int check_interval_ms = 100;
};
document_wait_clock set_document_wait_clock(document_wait_clock clock);

// A file's size and modification time, to tell whether it changed between
// two looks; size -1 and an invalid time for a path that is no regular file.
struct file_stamp
{
    qint64 size = -1;
    QDateTime modified;
    static file_stamp of(const QString& path);
    bool operator==(const file_stamp& other) const { return size == other.size && modified == other.modified; }
    bool operator!=(const file_stamp& other) const { return !(*this == other); }
};

// A file's stamp and when it was taken on the wait clock. A later look that
// finds the same stamp at least one check interval on shows that the file
// did not grow in between, which is all the size wait would find out.
struct seen_file
{
    QString path;
    file_stamp stamp;
    qint64 seen_at_ms = 0;
    static seen_file of(const QString& path);
};

// What a photo path names, for the size wait and the reader.
enum class photo_path_kind
{
    file,    // a regular file (or a link to one)
    folder,  // a folder
    other,   // missing, or a FIFO, device or socket: never opened
};
photo_path_kind kind_of_photo_path(const QString& path);

// Waits until a file stops growing, on a local event loop that a timer ends:
// each tick checks the size again, and the wait ends when the size did not
// grow since the last tick or after max_growth_ms of growth. Only regular
// files are waited for; folders, missing paths, FIFOs and devices return at
// once. The window stays live meanwhile, so its owner guards against requests
// made during the wait (running() says whether one is on) and ends the wait
// when the window closes or the application quits.
class file_size_wait
{
public:
    // False when end() cut the wait short or a wait of this object was
    // already running (the nested request is refused); true otherwise. A
    // file seen (seen_before) with the size and time it has now, at least
    // one check interval ago, is not waited for.
    bool run(const QString& path, int max_growth_ms = 60000, const seen_file* seen_before = nullptr);
    // Ends a running wait at the next turn of its event loop.
    void end();
    bool running() const { return loop != nullptr; }

private:
    QEventLoop* loop = nullptr;
    bool ended = false;
};

// A wait of its own, for callers that need no control over it.
bool wait_until_file_stops_growing(const QString& path, int max_growth_ms = 60000);
}  // namespace vel
