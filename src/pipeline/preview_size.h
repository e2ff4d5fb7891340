// The size of the small previews a photo gets: in its side file's brush
// state record and on its tile in the thumbnail strip.
#pragma once

#include <QSize>

namespace vel
{
// The largest preview: 75 pixels wide for a wide subject, 50 high otherwise.
inline const QSize max_preview_size(75, 50);

// The size of the preview of a subject of this aspect ratio (width /
// height) within max_preview_size: the full width for a subject wider than
// that box, the full height otherwise. A record's preview is made at this
// size, and a tile shows any preview at it.
QSize preview_size(double aspect);
}  // namespace vel
