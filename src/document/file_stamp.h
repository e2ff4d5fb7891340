// What tells whether a file changed between two looks: its size and time.
#pragma once

#include <QDateTime>
#include <QString>

namespace vel
{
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
}  // namespace vel
