// The user's settings files, held by this process. A QSettings store reads
// its files when it is made and writes them whenever it syncs (Qt syncs on
// its own after every change), on the thread that uses it: on a share that
// stopped answering that thread, the window's, waits as long as the share
// does, and so do Quit and a stop. So the files are read once, at the start,
// by the child kept for file reads within a deadline, into a private folder
// on this machine where every store of the run reads and writes them; the
// application's own file is written back to its place by a thread of its own
// through the child kept for file calls, whole, as a new file renamed over
// the old (the format and keys are QSettings' own: the file is its bytes).
// A copy is used only once it was read back whole: a full memory folder
// gives no copy that reads empty, and so no write back that empties the
// user's file.
#pragma once

#include <chrono>
#include <functional>

#include <QSettings>
#include <QString>
#include <QStringList>

namespace zev
{
// Reads the user's files of the organisation's stores of these applications
// ("<configuration>/<organisation>/<application>.conf" and
// "<configuration>/<organisation>.conf") within the deadline, and moves the
// native user-scope stores to copies of them. The first application's file
// is the one written back; the others (a partner's) are read as they were at
// the start. The copies go to the memory folder, else (none there can be
// made whole) the temporary folder, else nowhere: the stores then use the
// files in their place. The held folders of runs that ended without removing
// theirs are removed first. False when a file did not answer in time: the
// stores start empty (every setting its default), the log says so, and
// nothing is written over that file in this run.
bool hold_user_settings(const QStringList& applications, std::chrono::milliseconds deadline);

// The folder the held copies are made in first: one in memory when the
// machine has one this user may write to, else the temporary folder.
QString memory_folder();

// Where the held file is written back; empty while the settings are not held
// or not written back.
QString held_settings_target();

// Queues a write of the held file to its place when it changed since the
// last one, and returns at once.
void write_back_held_settings();

// Whether the last write back failed (or its drive did not answer); true
// until a later one succeeds.
bool held_settings_write_failed();

// Has told called on context's thread each time a write back fails, with
// the file and why (the system's own words), until another context is told
// instead, or told is empty for this context (its end).
void tell_held_settings_write_failures(QObject* context,
                                       std::function<void(const QString& file, const QString& why)> told);

// Writes back what changed and waits for the writes, at most grace (the
// edits' writes come first at the end, and a drive that does not answer
// does not hold the end): true when the file holds the last settings.
bool finish_held_settings_writes(std::chrono::milliseconds grace);

// Tests: the settings are no longer held (the stores' folder is left until
// the next hold; a write under way ends on its own).
void forget_held_settings();

// How long the end waits for the last write back.
constexpr std::chrono::milliseconds held_settings_end_grace{3000};
// How long a note that must be on the drive before a risky read (a load
// marker) waits for its write back: a share that does not answer delays the
// read by this much, never longer.
constexpr std::chrono::milliseconds held_settings_note_wait{3000};

// A store that writes the held file back each time Qt syncs it on its own.
class held_settings_store : public QSettings
{
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override;
};
}  // namespace zev
