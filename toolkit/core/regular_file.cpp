#include "toolkit/core/regular_file.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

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
    struct stat status
    {
    };
    // stat, not lstat: a link counts as what it names.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool names_irregular_file(const QString& path)
{
    if (path.isEmpty() || is_resource(path))
        return false;
    struct stat status
    {
    };
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &status) == 0)
        return !S_ISREG(status.st_mode);
    // A dangling link is missing, not irregular.
    return false;
}
}  // namespace zev
