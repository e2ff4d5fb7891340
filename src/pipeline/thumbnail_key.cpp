#include "src/pipeline/thumbnail_key.h"

#include <QFileInfo>

namespace vel
{
QString thumbnail_key(const QString& photo_path)
{
    if (photo_path.isEmpty())
        return QString();
    const QFileInfo photo(photo_path);
    const QString name = photo.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return photo.absolutePath() + QLatin1Char('/') + (dot < 0 ? name : name.left(dot));
}
}  // namespace vel
