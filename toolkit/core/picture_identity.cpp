/*
 * Builds file identities from stat results, and fingerprints from a size and three slices of
 * bytes. The fingerprint functions differ only in the reader they hand to one shared routine, so
 * equal bytes and size give the same text from memory, a descriptor or a device. A failed read
 * gives an empty string, and a failed stat an identity of size -1.
 */
#include "toolkit/core/picture_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <QCryptographicHash>
#include <QFile>

namespace zev
{
namespace
{
constexpr qint64 slice_bytes = 64 * 1024;

// The one rule of the fingerprint, over slices a reader fills: false from
// the reader gives no fingerprint.
QString fingerprint_of_slices(qint64 size, const std::function<bool(char* into, qint64 length, qint64 offset)>& read)
{
    if (size <= 0)
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // For 1000000 bytes the slices start at 0, 467232 and 934464. Up to 64 KiB all three start at
    // 0, and the whole content is hashed three times.
    const qint64 starts[] = {0, std::max<qint64>(0, size / 2 - slice_bytes / 2), std::max<qint64>(0, size - slice_bytes)};
    QByteArray slice;
    for (const qint64 start : starts)
    {
        const qint64 length = std::min(slice_bytes, size - start);
        slice.resize(int(length));
        if (!read(slice.data(), length, start))
            return QString();
        hash.addData(slice);
    }
    // The first 8 of the hash's 20 bytes make the 16 hex digits. Changing the slices, their order
    // or this form breaks the match with fingerprints taken before.
    return QStringLiteral("vfp1-%1-%2").arg(size).arg(QString::fromLatin1(hash.result().left(8).toHex()));
}

bool read_exactly(int descriptor, char* into, qint64 bytes, qint64 offset)
{
    while (bytes > 0)
    {
        // pread leaves the descriptor's own position alone. A read of 0 bytes means the file ended
        // before the given size, which counts as a failure.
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
}  // namespace

file_identity file_identity::of_status(const struct stat& status)
{
    if (!S_ISREG(status.st_mode))
        return {};
    file_identity identity;
    identity.device = quint64(status.st_dev);
    identity.inode = quint64(status.st_ino);
    identity.size = qint64(status.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    identity.modified_ns = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    identity.changed_ns = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return identity;
}

file_identity file_identity::of(const QString& path)
{
    struct stat status;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return of_status(status);
}

file_identity file_identity::of_descriptor(int descriptor)
{
    struct stat status;
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
        return {};
    return of_status(status);
}

QString fingerprint_of_bytes(const QByteArray& bytes)
{
    return fingerprint_of_slices(bytes.size(), [&bytes](char* into, qint64 length, qint64 offset) {
        std::memcpy(into, bytes.constData() + offset, std::size_t(length));
        return true;
    });
}

QString fingerprint_of_descriptor(int descriptor, qint64 size)
{
    return fingerprint_of_slices(size, [descriptor](char* into, qint64 length, qint64 offset) {
        return read_exactly(descriptor, into, length, offset);
    });
}

QString fingerprint_of_device(QIODevice& file, qint64 size)
{
    return fingerprint_of_slices(size, [&file](char* into, qint64 length, qint64 offset) {
        // This moves the device's position and does not put it back.
        return file.seek(offset) && file.read(into, length) == length;
    });
}
}  // namespace zev
