// Whether a window manager runs on an X display (one that says so as window
// managers do, on the root window).
#pragma once

namespace zev
{
// Asks the display (null: $DISPLAY) on a connection of its own. A display
// that cannot be reached counts as one with a window manager: nothing is
// then done in its place.
bool x11_window_manager_runs(const char* display_name);
}  // namespace zev
