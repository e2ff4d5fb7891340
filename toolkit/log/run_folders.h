// Folders this run keeps for as long as it lives (the copies of the held
// settings, in a memory folder where the machine has one; the folder that
// stands in for irregular settings files, under the temporary folder). Their QTemporaryDir objects are static and go
// at a normal end; an end that skips the static objects (the one after a
// lost X display, which may not wait for the window's thread) removes them
// through this list.
#pragma once

#include <QString>

namespace zev
{
// Notes a folder to remove at such an end.
void note_run_folder(const QString& path);

// Removes every noted folder with what it holds; for an end that skips the
// static objects. Safe on any thread.
void remove_run_folders();
}  // namespace zev
