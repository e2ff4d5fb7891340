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

// The PNG of the bundle (or any resource, ":/…") at path, as its decoder
// gives it. The bundle's PNGs were decoded when the program was built: the
// image maps those pixels, read-only and shared by every widget showing it
// (a change detaches a copy of its own), and only the rows painted are ever
// read. Any other resource is decoded once per process. A path outside the
// resources gives a null image. Safe from any thread.
QImage art_image(const QString& path);

// The icon file of the resources at path with every size it holds; the
// bundle's icon from its sizes decoded at build time. The GUI thread's.
QIcon art_icon(const QString& path);

// Whether the pixels of the image (or icon) at path were decoded when the
// program was built.
bool art_built_in(const QString& path);

// For tests: how many images the calling thread decoded itself.
int art_decoded_by_this_thread();
// For tests: the paths widgets asked for (art_image, art_icon), each once,
// in the order they were first asked for.
QStringList art_asked();
}  // namespace zev
