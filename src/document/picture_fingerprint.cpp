#include "src/document/picture_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include <QFile>
#include <QFileInfo>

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
    // Not blocking on open: a FIFO named like a photo has no writer to wait for.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return read;
    struct stat before;
    struct stat after;
    if (::fstat(descriptor, &before) == 0 && S_ISREG(before.st_mode))
    {
        read.file = file_identity::of_status(before);
        const QString fingerprint = zev::fingerprint_of_descriptor(descriptor, read.file.size);
        if (::fstat(descriptor, &after) == 0 && file_identity::of_status(after) == read.file)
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
