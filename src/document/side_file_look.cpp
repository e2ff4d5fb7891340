#include "src/document/side_file_look.h"

#include <memory>

#include <QCoreApplication>
#include <QFileInfo>

#include "src/document/output_guard.h"
#include "src/document/path_look.h"
#include "src/document/wait_beside.h"
#include "toolkit/core/path_aside.h"

namespace vel
{
side_file_look look_at_side_file(const QString& path, const QString& other, const QString& photo)
{
    // Owned by the job: a look given up still writes here when it ends.
    const auto found = std::make_shared<side_file_look>();
    const QString what =
        QCoreApplication::translate("vel::path_look", "Looking at \"%1\".").arg(QFileInfo(path).fileName());
    const bool answered = wait_beside(what, [found, path, other, photo] {
        zev::forget_last_call_given_up();
        const auto given_up = [&found] {
            found->cut_short_by_close = zev::last_call_given_up_by() == zev::given_up_by::close;
        };
        found->same_place = !other.isEmpty() && (path == other || is_same_place(path, other));
        const QString side_file = found->same_place ? other : path;
        // Through the child kept for looks, as every look here: a drive that
        // stalls holds that child, never a thread the program's end waits for.
        // A child that did not answer (the program closing) leaves the whole
        // look unanswered.
        const path_look side = look_at_path_here(side_file);
        if (!side.answered)
            return given_up();
        found->identity = side.identity;
        found->stamp = side.stamp;
        if (!photo.isEmpty())
        {
            const path_look now = look_at_path_here(photo);
            if (!now.answered)
                return given_up();
            found->photo_there = now.exists || now.is_link;
        }
        found->answered = true;
    });
    // A wait that ended at its own deadline (or Cancel) leaves the job's
    // findings to the job.
    if (!answered)
        return side_file_look();
    if (!found->answered)
    {
        side_file_look unanswered;
        unanswered.cut_short_by_close = found->cut_short_by_close;
        return unanswered;
    }
    return *found;
}
}  // namespace vel
