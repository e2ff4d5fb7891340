// The private folders in which runs hold the copies of the user's settings
// files. Each is named after the process that made it, so that a later
// start can remove those of runs that ended without removing theirs (a kill,
// a crash, a lost power) and keep those of runs still going, whose stores
// read and write their copies there.
#pragma once

#include <QString>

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
}  // namespace zev
