// The system's font configuration, loaded ahead of the first font.
#pragma once

namespace zev
{
// Starts loading the font configuration (fontconfig's files and caches) on a
// thread of its own. Qt loads it on the GUI thread the first time it needs a
// font, taking some milliseconds; begun at the very start of the program, it
// is ready by then and Qt takes it as it is. Nothing changes when fontconfig
// cannot be found: Qt loads it itself, as always.
void load_font_configuration_beside();
}  // namespace zev
