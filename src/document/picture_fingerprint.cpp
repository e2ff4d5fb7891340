#include "src/document/picture_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace vel
{
namespace
{
constexpr qint64 slice_bytes = 64 * 1024;

file_identity identity_of(const struct stat& status)
{
    if (!S_ISREG(status.st_mode))
        return {};
    file_identity identity;
    identity.device = quint64(status.st_dev);
    identity.inode = quint64(status.st_ino);
    identity.size = qint64(status.st_size);
    identity.modified_ns = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    identity.changed_ns = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return identity;
}

bool read_exactly(int descriptor, char* into, qint64 bytes, qint64 offset)
{
    while (bytes > 0)
    {
        const ssize_t got = ::pread(descriptor, into, std::size_t(bytes), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        bytes -= got;
        offset += got;
    }
    return true;
}

// The fingerprint of the open file's bytes, given its size.
QString fingerprint_of(int descriptor, qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const qint64 starts[] = {0, std::max<qint64>(0, size / 2 - slice_bytes / 2), std::max<qint64>(0, size - slice_bytes)};
    QByteArray slice;
    for (const qint64 start : starts)
    {
        const qint64 length = std::min(slice_bytes, size - start);
        slice.resize(int(length));
        if (!read_exactly(descriptor, slice.data(), length, start))
            return QString();
        hash.addData(slice);
    }
    return QStringLiteral("vfp1-%1-%2")
        .arg(size)
        .arg(QString::fromLatin1(hash.result().left(8).toHex()));
}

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

file_identity file_identity::of(const QString& path)
{
    struct stat status;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return identity_of(status);
}

picture_identity read_picture_identity(const QString& path)
{
    picture_identity read;
    // Not blocking on open: a FIFO named like a photo has no writer to wait for.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return read;
    struct stat before;
    struct stat after;
    if (::fstat(descriptor, &before) == 0 && S_ISREG(before.st_mode))
    {
        read.file = identity_of(before);
        const QString fingerprint = fingerprint_of(descriptor, read.file.size);
        if (::fstat(descriptor, &after) == 0 && identity_of(after) == read.file)
            read.fingerprint = fingerprint;
    }
    ::close(descriptor);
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
