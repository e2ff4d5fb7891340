// A line on standard output when the main view first paints the photo, for
// measuring how long the program takes from its start to a photo on screen.
// Written only when the environment variable VELTRIM_MARK_FIRST_PAINT is set
// (to anything but "0"), once per process, straight to the file descriptor:
// the application log, which captures the output streams, does not hold it
// back.
#pragma once

#include <functional>

#include <QByteArray>
#include <QTransform>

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
// for timing steps through a folder by hand. view is the main view's
// viewport transform the photo was painted with.
void mark_photo_paint(const QByteArray& name, const QTransform& view = QTransform());
// Whether mark_photo_paint has anything to do: before the first paint and
// until the start's view has settled, or when the variable asks for every
// photo's; the painter skips naming the photo otherwise.
bool photo_paint_wanted();

// Notes that the start's view has settled at the viewport transform view
// (the photo framed as it stays). With VELTRIM_MARK_FIRST_PAINT set, once
// the screen shows that view a line "settled view: +<ms> ms" follows the
// first-paint line: the milliseconds from the first paint to the first paint
// that showed the settled view, 0 when the first paint already showed it.
// Once per process.
void mark_start_view_settled(const QTransform& view);
QByteArray settled_view_line(double milliseconds_after_first_paint);

// Hands each "photo paint" line to watcher when it would be written, at the
// end of the paint that drew the photo (and has the lines made whatever the
// environment says) until another watcher is set; an empty one restores the
// environment's say. Returns the one before. For tests.
using photo_paint_watcher = std::function<void(const QByteArray& line)>;
photo_paint_watcher set_photo_paint_watcher(photo_paint_watcher watcher);

// Whether the line was written in this process (tests put it back, and
// with it the settled view's and the photo last painted).
bool first_paint_marked();
void reset_first_paint_mark();
// Whether the settled view's line is written, and what it said in ms.
bool start_view_settled_marked();
double start_view_settled_after_ms();
}  // namespace views
