// A picture file's identity as read: which file it was (device and inode),
// its size and stamps, and the fingerprint of the bytes that were read from
// it. The fingerprint is what ties an output or a side file to the picture
// it was made from, whatever path the picture has now: the file's size and
// three fixed slices of its bytes (the start, the middle and the end), so it
// is cheap, stays the same when the file is moved or copied and differs for
// another picture, even one saved under the same name with the same pixel
// size.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

struct stat;

namespace zev
{
// The file a path or an open file leads to as the file system tells it:
// which file (device and inode), its size and when its bytes or its entry
// last changed (nanoseconds). A file replaced under its name, or written in
// place, has another stamp even when its modification time was set back.
struct file_identity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;  // -1: no regular file
    qint64 modified_ns = 0;
    qint64 changed_ns = 0;

    // Links followed; nothing (size -1) for anything but a regular file.
    static file_identity of(const QString& path);
    static file_identity of_descriptor(int descriptor);
    static file_identity of_status(const struct stat& status);
    bool exists() const { return size >= 0; }
    bool operator==(const file_identity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_ns == other.modified_ns && changed_ns == other.changed_ns;
    }
    bool operator!=(const file_identity& other) const { return !(*this == other); }
};

// A picture as it was read: its file's identity then and the fingerprint of
// the bytes read. No fingerprint when none could be taken: the file changed
// while it was read, or its bytes were not read from a file.
struct picture_identity
{
    file_identity file;
    QString fingerprint;
    bool pinned() const { return !fingerprint.isEmpty(); }
};

// The fingerprint of a whole picture file's bytes, "vfp1-<size>-<16 hex
// digits>"; empty for no bytes.
QString fingerprint_of_bytes(const QByteArray& bytes);
// The same, read from an open file of the given size; empty when it could
// not be read.
QString fingerprint_of_descriptor(int descriptor, qint64 size);
// The same, read from an open device (a file read by a child).
QString fingerprint_of_device(QIODevice& file, qint64 size);
}  // namespace zev
