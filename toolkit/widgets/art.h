// The art bundle that the build paints (tools/art): every ":/gui/..." image
// the toolkit's sheets name. Widgets that use it load it in their constructor.
#pragma once

namespace zev
{
// Registers the bundle once; cheap after the first call.
void load_art();
}  // namespace zev
