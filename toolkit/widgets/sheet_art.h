// The art that style sheets name by file (background-image, border-image),
// served from the built-in pixels rather than decoded by Qt for each widget
// whose sheet names it.
#pragma once

#include <QString>

namespace zev
{
// Puts the bundle's small images into Qt's pixmap cache under the key Qt's
// file loader (QPixmap from a file name) looks up first, so that a sheet's
// background or border image is found there, the same pixels, without a
// decode or a conversion: the pixmaps share the built-in pixels kept as a
// pixmap holds them. The large ones (film strips, the colour cone) are left
// out: no sheet names them, and they would only crowd the cache. The GUI
// thread's, once the application object exists; called once, before the
// widgets take their sheets. An image the cache has dropped since is read
// by Qt's file loader as before. Returns how many images it put into the
// cache.
int serve_art_to_file_loads();

// The cache key QPixmap(path) looks up before it decodes the file.
QString file_load_key(const QString& path);
}  // namespace zev
