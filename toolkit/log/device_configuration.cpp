/*
 * Redirects QSettings to a shared folder, but only when this application's INI file is already
 * there.
 */
#include "toolkit/log/device_configuration.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QtDebug>

#include "toolkit/core/regular_file.h"

namespace zev
{
void use_device_global_configuration()
{
    const QString folder = qEnvironmentVariable("PUBLIC");
    if (folder.isEmpty())
        return;
    const QString path = folder + QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/') +
                         QCoreApplication::applicationName() + QStringLiteral(".ini");
    if (!is_regular_file(path))
        return;
    qInfo("Using device global configuration from '%s'", qUtf8Printable(path));
    // Paths and default format reach only QSettings objects constructed later, so the call belongs
    // before the first of them and after the application's names are set.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder);
    QSettings::setDefaultFormat(QSettings::IniFormat);
}
}  // namespace zev
