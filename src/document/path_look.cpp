#include "src/document/path_look.h"

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "src/document/wait_beside.h"

namespace vel
{
path_look look_at_path(const QString& path, const QString& what, bool* cancelled)
{
    // Owned by the job: a look given up still writes here when it ends.
    const auto found = std::make_shared<path_look>();
    const bool answered = wait_beside(
        what,
        [found, path] {
            const QFileInfo info(path);
            found->exists = info.exists();
            found->is_dir = info.isDir();
            found->is_file = info.isFile();
            found->readable = info.isReadable();
            if (found->is_file)
            {
                found->stamp = {info.size(), info.lastModified()};
                found->identity = file_identity::of(path);
            }
        },
        cancelled);
    if (!answered)
        return path_look();
    path_look look = *found;
    look.answered = true;
    return look;
}

QString dialog_start_folder(const QString& folder, const QString& otherwise)
{
    const path_look look =
        look_at_path(folder, QCoreApplication::translate("vel::path_look", "Looking at the folder \"%1\".")
                                 .arg(QDir::toNativeSeparators(folder)));
    return look.answered && look.is_dir ? folder : otherwise;
}
}  // namespace vel
