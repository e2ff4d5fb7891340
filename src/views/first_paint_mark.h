// A line on standard output when the main view first paints the photo, for
// measuring how long the program takes from its start to a photo on screen.
// Written only when the environment variable VELTRIM_MARK_FIRST_PAINT is set
// (to anything but "0"), once per process, straight to the file descriptor:
// the application log, which captures the output streams, does not hold it
// back.
#pragma once

#include <functional>

#include <QByteArray>

namespace views
{
// The line that is written: "first paint: <name>" and a line feed.
QByteArray first_paint_line(const QByteArray& name);

// Notes that the main view painted the photo of that name; the first call in
// a process writes the line when the variable asks for it.
void mark_first_paint(const QByteArray& name);

// Notes that the main view painted the photo of that name: the first such
// paint of the process is the first paint above, marked from the event loop
// once that paint is on the screen; when the environment
// variable VELTRIM_MARK_PHOTO_PAINTS is set (to anything but "0"), each paint
// of a photo other than the one painted before writes "photo paint: <name>",
// for timing steps through a folder by hand.
void mark_photo_paint(const QByteArray& name);
// Whether mark_photo_paint has anything to do: before the first paint, or
// when the variable asks for every photo's; the painter skips naming the
// photo otherwise.
bool photo_paint_wanted();

// Hands each "photo paint" line to watcher when it would be written, at the
// end of the paint that drew the photo (and has the lines made whatever the
// environment says) until another watcher is set; an empty one restores the
// environment's say. Returns the one before. For tests.
using photo_paint_watcher = std::function<void(const QByteArray& line)>;
photo_paint_watcher set_photo_paint_watcher(photo_paint_watcher watcher);

// Whether the line was written in this process (tests put it back).
bool first_paint_marked();
void reset_first_paint_mark();
}  // namespace views
