// The private folders in which runs hold the copies of the user's settings
// files. Each is named after the process that made it, so that a later
// start can remove those of runs that ended without removing theirs (a kill,
// a crash, a lost power) and keep those of runs still going, whose stores
// read and write their copies there.
#pragma once

#include <QString>
#include <QStringList>

namespace zev
{
// The template of a new held folder in parent, for QTemporaryDir (which
// makes it with mode 0700): "veltrim-settings-<this process>-XXXXXX".
QString held_folder_template(const QString& parent);

// Removes, with what they hold, the held folders in parent whose process is
// proven to have ended: this user's only, never one behind a link, never one
// whose process runs or cannot be told (another machine or PID namespace).
// Returns how many went.
int remove_held_folders_of_ended_runs(const QString& parent);

// The same for each of parents, on a thread of its own (a temporary folder
// of many entries is no wait for the start); returns at once.
void remove_held_folders_of_ended_runs_beside(const QStringList& parents);
// Tests: waits for the removals asked for so far.
void wait_for_held_folder_removals();
}  // namespace zev
