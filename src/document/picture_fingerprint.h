// A picture's fingerprint: what ties an output or a side file to the picture
// it was made from, whatever path the picture has now. It is read from the
// file's bytes (its size and three fixed slices: the start, the middle and
// the end), so it is cheap, stays the same when the file is moved or copied
// and differs for another picture, even one saved under the same name with
// the same pixel size.
//
// A photo's identity is the fingerprint of the bytes the window read: it is
// taken when the photo is read and travels with its edits, its outputs and
// its buffered pixels; a path whose bytes differ from it holds another
// picture.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vel
{
// The file a path leads to as the file system tells it (links followed):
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

    static file_identity of(const QString& path);
    bool exists() const { return size >= 0; }
    bool operator==(const file_identity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_ns == other.modified_ns && changed_ns == other.changed_ns;
    }
    bool operator!=(const file_identity& other) const { return !(*this == other); }
};

// A picture as it was read: the file's identity then and the fingerprint of
// its bytes (empty when none could be taken).
struct picture_identity
{
    file_identity file;
    QString fingerprint;
};

// The fingerprint of the picture file at path, "vfp1-<size>-<16 hex digits>";
// empty when path is no readable regular file. A file read before is not
// read again while its identity stays the same.
QString picture_fingerprint(const QString& path);

// The identity of the picture at path from one open file: its stamps, the
// fingerprint of its bytes, and its stamps again. Without a fingerprint when
// the file is no readable regular file or changed while it was read. Safe on
// any thread.
picture_identity read_picture_identity(const QString& path);

// True when the bytes at path are the picture read as shown: its file
// unchanged since, or (touched, copied back, its mode changed) holding bytes
// of the same fingerprint. A shown picture without a fingerprint is at path
// only while its file is unchanged. Reads the file only when its stamps
// changed.
bool picture_still_at(const picture_identity& shown, const QString& path);
}  // namespace vel
