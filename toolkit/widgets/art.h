// The art bundle that the build paints (tools/art): every ":/gui/..." image
// the toolkit's sheets name. Widgets that use it load it in their constructor.
#pragma once

#include <QImage>
#include <QString>

namespace zev
{
// Registers the bundle once; cheap after the first call.
void load_art();

// The PNG of the bundle (or any resource, ":/…") at path, decoded once per
// process: every widget showing it shares the same pixels, which are only
// read (a change would detach a copy of its own). A path outside the
// resources gives a null image. The GUI thread's.
QImage art_image(const QString& path);
}  // namespace zev
