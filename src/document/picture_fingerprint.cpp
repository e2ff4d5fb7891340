#include "src/document/picture_fingerprint.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>

#include <QFile>
#include <QFileInfo>

#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/path_aside.h"

namespace vel
{
namespace
{
struct known_fingerprint
{
    file_identity file;
    QString fingerprint;
};

std::mutex known_mutex;

std::map<QString, known_fingerprint>& known_fingerprints()
{
    static std::map<QString, known_fingerprint> known;
    return known;
}
}  // namespace

picture_identity read_picture_identity(const QString& path)
{
    picture_identity read;
    // Looked at and read by children: a photo on a share that stops
    // answering holds them, never a thread of this program nor a descriptor
    // of the photo (which every child started meanwhile would inherit and
    // wait to close). Only a regular file is opened: a FIFO named like a
    // photo has no writer to wait for.
    const QByteArray native = QFile::encodeName(path);
    const file_identity before = zev::look_aside(native).identity();
    if (!before.exists())
        return read;
    zev::file_read_aside file(path, std::chrono::milliseconds(zev::path_calls_patience()));
    if (!file.open(QIODevice::ReadOnly))
        return read;
    read.file = before;
    const QString fingerprint = file.size() == before.size ? zev::fingerprint_of_device(file, before.size) : QString();
    file.close();
    if (zev::look_aside(native).identity() == before)
        read.fingerprint = fingerprint;
    if (!read.fingerprint.isEmpty())
    {
        const std::lock_guard<std::mutex> lock(known_mutex);
        known_fingerprints()[QFileInfo(path).canonicalFilePath()] = {read.file, read.fingerprint};
    }
    return read;
}

QString picture_fingerprint(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    const QString key = info.canonicalFilePath();
    {
        const file_identity now = file_identity::of(key);
        const std::lock_guard<std::mutex> lock(known_mutex);
        auto& known = known_fingerprints();
        const auto found = known.find(key);
        if (found != known.end() && now.exists() && found->second.file == now)
            return found->second.fingerprint;
    }
    return read_picture_identity(key).fingerprint;
}

bool picture_still_at(const picture_identity& shown, const QString& path)
{
    const file_identity now = file_identity::of(path);
    if (!now.exists())
        return false;
    if (now == shown.file)
        return true;
    return !shown.fingerprint.isEmpty() && picture_fingerprint(path) == shown.fingerprint;
}
}  // namespace vel
