// What a look at a user's path (a stat) tells, asked beside the window under
// the waiting routine: a share or card that stops answering holds that
// thread, never the window's.
#pragma once

#include <memory>

#include <QDateTime>
#include <QString>

#include "src/document/file_stamp.h"
#include "src/document/photo_path_kind.h"
#include "src/document/picture_fingerprint.h"

namespace zev
{
struct path_status;
}

namespace vel
{
class job_beside;

struct path_look
{
    // False when the look was cancelled or its deadline passed: the rest is
    // then unknown, and the path is best not looked at again on the window's
    // thread.
    bool answered = false;
    bool exists = false;
    bool is_dir = false;
    bool is_file = false;
    // A link, followed or leading nowhere.
    bool is_link = false;
    // Which file it is (device and inode) when it exists.
    quint64 device = 0;
    quint64 inode = 0;
    // This process may open it for reading.
    bool readable = false;
    // Size and time of a regular file.
    file_stamp stamp;
    // A regular file's identity (size -1 for anything else): whether it is
    // still the file a picture kept in memory was read from.
    file_identity identity;

    photo_path_kind kind() const { return photo_path_kind_of(is_dir, is_file); }
};

// Looks at path now, on this thread, through a child process kept for
// looks (zev::look_aside): for jobs already beside the window. A path that
// stalls holds that child; this thread waits only on its socket, which a stop
// ends. answered is false when the child did not answer within its patience
// (a little longer than the waiting routine's deadline), or the program
// closes and it did not answer within a moment.
path_look look_at_path_here(const QString& path);

// A file's modification time as a look gives it (milliseconds, as Qt's).
QDateTime modified_time(const zev::path_status& status);

// Looks at path beside the window; what names it in the wait display.
path_look look_at_path(const QString& path, const QString& what, bool* cancelled = nullptr);

// A look at a path started beside the window now and taken when it is
// needed: what a start only notes for later does not hold its first paint.
class later_look
{
public:
    explicit later_look(const QString& path);
    const QString path;
    // The look's findings once it has answered, waited for under the waiting
    // routine (what names it); an unanswered look when it was cancelled or
    // its deadline passed.
    path_look take(const QString& what, bool* cancelled = nullptr);

private:
    std::shared_ptr<path_look> found;
    std::shared_ptr<job_beside> job;
};

// Where a file dialog starts: folder when a look beside the window finds it
// a folder, else otherwise (the dialog would ask a folder whose drive does
// not answer again, on the window's thread).
QString dialog_start_folder(const QString& folder, const QString& otherwise);
}  // namespace vel
