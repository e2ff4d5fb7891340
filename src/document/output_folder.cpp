#include "src/document/output_folder.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

#include "src/document/output_names.h"
#include "src/document/removed_card.h"
#include "src/document/wait_beside.h"
#include "toolkit/core/unanswered_text.h"

QString vel::output_folder_maker::ready(const QString& chosen_folder, const QString& photo_path,
                                        std::optional<quint64>& device, bool photo_read_from_file, QString& why,
                                        bool* unanswered)
{
    struct outcome
    {
        QString folder;
        QString why;
        std::optional<quint64> device;
    };
    // Owned by the job: a look given up still writes here when it ends.
    const auto found = std::make_shared<outcome>();
    const QString named = QDir::cleanPath(QDir(chosen_folder).absolutePath());
    bool cancelled = false;
    const bool answered = vel::wait_beside(
        tr("Looking at the output folder \"%1\".").arg(named),
        [found, chosen_folder, photo_path, device_seen = device, photo_read_from_file] {
            found->device = device_seen;
            found->folder = look_and_make(chosen_folder, photo_path, found->device, photo_read_from_file, found->why);
        },
        &cancelled);
    if (unanswered != nullptr)
        *unanswered = !answered && !cancelled;
    if (!answered)
    {
        why = cancelled ? tr("the look at the output folder \"%1\" was cancelled").arg(named)
                        : zev::did_not_answer_within(tr("the drive of the output folder \"%1\"").arg(named),
                                                     vel::outside_read_wait());
        return QString();
    }
    why = found->why;
    device = found->device;
    return found->folder;
}

QString vel::output_folder_maker::look_and_make(const QString& chosen_folder, const QString& photo_path,
                                               std::optional<quint64>& device, bool photo_read_from_file,
                                               QString& why)
{
    why.clear();
    const QString folder = vel::effective_output_folder(chosen_folder, photo_path);
    // The folder's device is kept with it as it is seen now.
    const auto ready_folder = [&device](const QString& found) {
        if (const std::optional<quint64> now = vel::removed_card::device_of(found))
            device = now;
        return found;
    };
    const QString photo_folder =
        photo_path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(photo_path).absolutePath());
    const bool photos_own = !photo_path.isEmpty() && folder == photo_folder + QStringLiteral("/output/");
    if (QFileInfo(folder).isDir())
    {
        // A chosen folder may be a card's own mount point, left empty on the
        // disk beneath when the card went. The photo's own "output" is
        // where the photo is.
        why = photos_own ? QString() : vel::removed_card::why_not_used(folder, device);
        return why.isEmpty() ? ready_folder(folder) : QString();
    }
    // A file at the folder's path is nothing to save into, nor to make a
    // folder over; the reason names it, since "gone" or "could not be made"
    // would send the user looking for a missing drive.
    if (QFileInfo::exists(QDir::cleanPath(folder)))
    {
        why = tr("the output folder \"%1\" is a file, not a folder").arg(folder);
        return QString();
    }
    // "output" inside the photo's folder: one level, while the photo's
    // folder is there.
    if (photos_own)
    {
        if (!QFileInfo(photo_folder).isDir())
        {
            why = tr("the photo's folder \"%1\" is gone (a drive or card removed?); its output folder is not "
                     "made anywhere else")
                      .arg(photo_folder);
            return QString();
        }
        // Only beside the photo itself: the empty folder a removed card
        // was mounted on lies on the disk beneath.
        if (photo_read_from_file && !QFileInfo(photo_path).isFile())
        {
            why = tr("the photo is no longer in its folder \"%1\" (a drive or card removed?); its output "
                     "folder is not made there")
                      .arg(photo_folder);
            return QString();
        }
        if (QDir(photo_folder).mkdir(QStringLiteral("output")) || QFileInfo(folder).isDir())
            return ready_folder(folder);
        why = tr("the output folder \"%1\" could not be made").arg(folder);
        return QString();
    }
    why = vel::removed_card::why_not_made(folder, device);
    if (!why.isEmpty())
        return QString();
    if (QDir().mkpath(folder))
        return ready_folder(folder);
    why = tr("the output folder \"%1\" could not be made").arg(folder);
    return QString();
}
