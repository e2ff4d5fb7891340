// Gives a window the keyboard on an X display, on a connection of the
// program's own. Qt asks for the focus with the time of the last event it
// heard of; when a window that had the keyboard closes after that event, the
// server has moved the focus later than that time and ignores the request,
// and the keys go to the root window. The request here carries the server's
// current time, which is never earlier than the last focus change.
#pragma once

namespace zev
{
// The window is an X window id of the display (null: $DISPLAY); a window
// that is not (or no longer) viewable is left alone.
void x11_give_keyboard(const char* display_name, unsigned long window);
}  // namespace zev
