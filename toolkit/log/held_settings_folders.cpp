#include "toolkit/log/held_settings_folders.h"

#include <regex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "toolkit/core/writer_identity.h"

namespace zev
{
namespace
{
const char held_folder_prefix[] = "veltrim-settings-";

// The process a held folder's name tells, as writer_identity::text() wrote
// it, followed by QTemporaryDir's six characters; false for any other name.
bool held_folder_writer(const std::string& name, writer_identity* writer)
{
    static const std::regex pattern(std::string(held_folder_prefix) +
                                    R"(([0-9a-f]{8})-([0-9]{1,19})-([0-9]{1,9})-([0-9]{1,19})-[A-Za-z0-9]{6})");
    std::smatch matched;
    if (!std::regex_match(name, matched, pattern))
        return false;
    writer->host = matched[1].str();
    writer->pid_namespace = std::stoull(matched[2].str());
    writer->process = std::stol(matched[3].str());
    writer->started = std::stoull(matched[4].str());
    return true;
}
}  // namespace

QString held_folder_template(const QString& parent)
{
    return parent + QLatin1Char('/') + QLatin1String(held_folder_prefix) +
           QString::fromStdString(this_writer().text()) + QStringLiteral("-XXXXXX");
}

int remove_held_folders_of_ended_runs(const QString& parent)
{
    if (parent.isEmpty())
        return 0;
    const QStringList names =
        QDir(parent).entryList({QLatin1String(held_folder_prefix) + QLatin1Char('*')},
                               QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int removed = 0;
    for (const QString& name : names)
    {
        writer_identity writer;
        if (!held_folder_writer(QFile::encodeName(name).toStdString(), &writer) ||
            state_of(writer) != writer_state::ended)
            continue;
        const QString path = parent + QLatin1Char('/') + name;
        // Another user's folder in a shared memory folder is theirs to
        // remove, even where this process has the right to.
        struct stat status;
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid())
            continue;
        if (QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}
}  // namespace zev
