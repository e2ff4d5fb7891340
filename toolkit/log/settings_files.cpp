/*
 * Checks the paths a settings store would open before one is made and, when one is present but
 * irregular, sends later stores to an empty temporary folder. The candidate list sets the search
 * order; the diversion walks it and stops at the first odd file. Both depend on the organisation
 * name held by QCoreApplication, so that has to be set before either runs.
 */
#include "toolkit/log/settings_files.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>

#include "toolkit/core/path_aside.h"
#include "toolkit/log/run_folders.h"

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
        // Without this, an empty location would give paths starting at the root, such as
        // /Org.conf.
        if (folder.isEmpty())
            continue;
        for (const char* extension : {".conf", ".ini"})
        {
            // For organisation Org and one application App, a folder yields Org/App.conf,
            // Org.conf, Org/App.ini, Org.ini in that order, so two folders give eight paths.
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
        // A drive that does not answer is not asked again for each file:
        // the read of the settings that follows tells of it.
        const path_status status = look_aside(QFile::encodeName(file));
        if (!status.answered)
            break;
        if (status.exists && !S_ISREG(status.mode))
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
    note_run_folder(replacement.path());
    qWarning().noquote() << "The settings file" << odd
                         << "is not a regular file; the settings of this run are the defaults and are not kept.";
    // setPath only reaches stores made afterwards. All four pairs move, so no lookup falls back to
    // the folder holding the odd file.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, replacement.path());
    return replacement.path();
}
}  // namespace zev
