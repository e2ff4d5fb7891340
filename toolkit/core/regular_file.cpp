#include "toolkit/core/regular_file.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include "toolkit/core/path_aside.h"

namespace zev
{
namespace
{
bool is_resource(const QString& path)
{
    return path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"));
}
}  // namespace

bool is_regular_file(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (is_resource(path))
        return QFileInfo(path).isFile();
    // stat, not lstat: a link counts as what it names. Asked of the child
    // kept for looks: a drive that stalls (or a folder held by a making
    // stuck there) holds that child, not this thread.
    const path_status status = look_aside(QFile::encodeName(path));
    return status.exists && S_ISREG(status.mode);
}

bool names_irregular_file(const QString& path)
{
    if (path.isEmpty() || is_resource(path))
        return false;
    const path_status status = look_aside(QFile::encodeName(path));
    if (status.exists)
        return !S_ISREG(status.mode);
    // A dangling link is missing, not irregular.
    return false;
}
}  // namespace zev
