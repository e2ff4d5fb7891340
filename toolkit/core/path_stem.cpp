/*
 * Cuts the last extension by comparing positions: in "/a.b/c" the dot stands before the last
 * slash, so nothing is cut.
 */
#include "toolkit/core/path_stem.h"

namespace zev
{
QString path_without_extension(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.left(dot) : path;
}

QString file_stem(const QString& path)
{
    return path_without_extension(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}
}  // namespace zev
