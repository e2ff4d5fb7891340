// The art bundle that the build paints (tools/art): every ":/gui/..." image
// the toolkit's sheets name. Widgets that use it load it in their constructor.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

namespace zev
{
// Registers the bundle once; cheap after the first call.
void load_art();

// The PNG of the bundle (or any resource, ":/…") at path, decoded once per
// process: every widget showing it shares the same pixels, which are only
// read (a change would detach a copy of its own). A path outside the
// resources gives a null image. Safe from any thread; an image that a
// preload is decoding at the time is waited for, not decoded twice.
QImage art_image(const QString& path);

// Decodes these PNGs of the bundle on one worker thread, in this order,
// while the caller goes on building its widgets; those that ask later find
// them decoded (or wait for the one in hand). Icons (".ico") are read with every size they hold, for
// art_icon.
void preload_art(const QStringList& paths);

// For tests: how many images the calling thread decoded itself (a preload's
// worker decodes those it was given; a widget's thread those it asked for
// before the worker had them in hand).
int art_decoded_by_this_thread();
// For tests: the paths widgets asked for (art_image, art_icon; not a
// preload's), each once, in the order they were first asked for.
QStringList art_asked();

// The icon file of the resources at path with every size it holds, read
// once per process (by a preload when one was asked for). The GUI thread's.
QIcon art_icon(const QString& path);
}  // namespace zev
