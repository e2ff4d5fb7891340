// The names of the entries of one folder that were made, removed or renamed,
// as the file system reports them: the kept listing reads a folder again only
// when an entry that may be listed in it changed.
#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

namespace vel
{
class folder_change_watch
{
public:
    folder_change_watch() = default;
    folder_change_watch(const folder_change_watch&) = delete;
    folder_change_watch& operator=(const folder_change_watch&) = delete;
    ~folder_change_watch();

    // Watches folder from now on, in place of the folder watched before;
    // false when the file system cannot watch it (then nothing is watched).
    // Only changes made after this call are reported. The folder is looked
    // up beside the window, under the waiting routine.
    bool watch(const QString& folder);
    // The last watch failed because its folder did not answer in time.
    bool unanswered() const { return last_unanswered; }
    // Stops watching.
    void stop();
    // The folder watched, empty when none is.
    const QString& folder() const { return watched; }

    // The names (bytes as on the drive) of the entries made, removed or
    // renamed since the last call, read without waiting; the kernel queues
    // them as the changes happen, so a change made before this call is in
    // the answer. False when the watch can no longer tell (its queue
    // overflowed, the folder was removed, moved or unmounted, or nothing is
    // watched): the folder's entries must then be read afresh.
    bool take_changes(std::vector<QByteArray>& names);

private:
    int queue = -1;
    int watch_id = -1;
    QString watched;
    bool last_unanswered = false;
};
}  // namespace vel
