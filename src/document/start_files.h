// The files named on the program's command line, looked at as the process
// begins: a photo unchanged from then until the window opens it has stood
// still for as long as the window took to be built, and is not waited for.
#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "src/document/file_stamp.h"

namespace vel
{
// Looks at the files the arguments name (the first two after the program,
// decoded as the application object will decode them). Called once, before
// the window is built; the look runs beside, and the first question below
// about it takes its answer, waiting only for what is left of a brief bound
// counted from the look's start: a drive that does not answer never keeps
// the window from appearing, and the start goes on meanwhile.
void look_at_command_line_files(int argc, char** argv);

// Whether the look that call took went unanswered within its bound (on a
// loaded machine the child kept for looks may take that long to start):
// what the named files are, and whether a photo named alone has a side
// file, is then known only once the window looks again.
bool start_look_left_unanswered();

// Whether a look through the child kept for looks (on this thread, beside
// the window) answers and finds nothing at the photo's side-file path.
bool look_finds_no_side_file(const QString& photo);
// Notes what such a look found for a photo named alone (a regular file),
// when the look at the start did not take it.
void note_side_file_look(const QString& absolute_path, bool nothing_there);

// True when the command line (the program, then its arguments) names one
// photo, a look found it a regular file and found nothing at its side-file
// path, and no other photo is reopened before it (reopened_photo empty or
// the same file): opening it then reads no side file's tags, and ExifTool is
// not needed before the window has painted it.
bool named_photo_alone_without_side_file(const QStringList& arguments, const QString& reopened_photo);

// The look taken at the file of this absolute path, if there was one.
std::optional<seen_file> command_line_file_seen(const QString& absolute_path);
// Every look taken: the named regular files that answered in time.
std::vector<seen_file> command_line_files_seen();
// The file at path as a look through the child kept for looks finds it (on
// this thread, beside the window); nothing when it is no regular file or the
// look was not answered.
std::optional<seen_file> seen_file_if_file(const QString& path);
}  // namespace vel
