#include "src/document/picture_fingerprint.h"

#include <algorithm>
#include <map>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace vel
{
namespace
{
constexpr qint64 slice_bytes = 64 * 1024;

struct known_fingerprint
{
    qint64 size = -1;
    QDateTime modified;
    QString fingerprint;
};

std::map<QString, known_fingerprint>& known_fingerprints()
{
    static std::map<QString, known_fingerprint> known;
    return known;
}

QString read_fingerprint(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const qint64 starts[] = {0, std::max<qint64>(0, size / 2 - slice_bytes / 2), std::max<qint64>(0, size - slice_bytes)};
    for (const qint64 start : starts)
    {
        if (!file.seek(start))
            return QString();
        const QByteArray slice = file.read(std::min(slice_bytes, size - start));
        if (slice.size() != std::min(slice_bytes, size - start))
            return QString();
        hash.addData(slice);
    }
    return QStringLiteral("vfp1-%1-%2")
        .arg(size)
        .arg(QString::fromLatin1(hash.result().left(8).toHex()));
}
}  // namespace

QString picture_fingerprint(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    const QString key = info.canonicalFilePath();
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    auto& known = known_fingerprints();
    const auto found = known.find(key);
    if (found != known.end() && found->second.size == size && found->second.modified == modified)
        return found->second.fingerprint;
    const QString fingerprint = read_fingerprint(key, size);
    if (!fingerprint.isEmpty())
        known[key] = {size, modified, fingerprint};
    return fingerprint;
}
}  // namespace vel
