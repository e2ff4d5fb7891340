#include "toolkit/log/settings_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>

#include "toolkit/core/regular_file.h"

namespace zev
{
QStringList settings_file_candidates(const QStringList& applications)
{
    const QString organisation = QCoreApplication::organizationName();
    const QStringList folders = {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                 QLibraryInfo::location(QLibraryInfo::SettingsPath)};
    QStringList files;
    for (const QString& folder : folders)
    {
        if (folder.isEmpty())
            continue;
        for (const char* extension : {".conf", ".ini"})
        {
            for (const QString& application : applications)
                files << folder + QLatin1Char('/') + organisation + QLatin1Char('/') + application +
                             QLatin1String(extension);
            files << folder + QLatin1Char('/') + organisation + QLatin1String(extension);
        }
    }
    return files;
}

QString divert_irregular_settings_files(const QStringList& applications)
{
    QString odd;
    for (const QString& file : settings_file_candidates(applications))
    {
        if (names_irregular_file(file))
        {
            odd = file;
            break;
        }
    }
    if (odd.isEmpty())
        return QString();
    // Lives until the process ends; its files go with it.
    static QTemporaryDir replacement;
    if (!replacement.isValid())
        return QString();
    qWarning().noquote() << "The settings file" << odd
                         << "is not a regular file; the settings of this run are the defaults and are not kept.";
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, replacement.path());
    return replacement.path();
}
}  // namespace zev
