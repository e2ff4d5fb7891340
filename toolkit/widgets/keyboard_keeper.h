// On an X server without a window manager (a bare X server, a virtual
// screen, a kiosk) nobody gives a window the keyboard: a window shown does
// not get it, and when the window that has it closes, the keyboard falls to
// the screen's root, where every key after is lost without a sign. The
// keeper does what a window manager would: each window of the program that
// is shown gets the keyboard, and a window that had it gives it, as it
// closes, to the window it was over. Where a window manager runs (or on
// another platform) it does nothing.
#pragma once

class QApplication;

namespace zev
{
// Installs the keeper on the application, once, for the windows on the
// display (null: $DISPLAY). Whether a window manager runs there is asked
// beside the window's thread at once, and waited for at most a second when
// first needed; unanswered counts as one running.
void keep_keyboard_with_windows(QApplication& application, const char* display);
}  // namespace zev
