// Keys pressed on the keyboard of the X server in DISPLAY (through xdotool),
// as a user presses them: the server sends them to the window that has the
// keyboard focus, and the program reads them from its connection like any
// other key. For the bodies of tests run again under Xvfb (x11_child).
#pragma once

#include <QString>

namespace x11_keys
{
// Presses the keys, named as xdotool names them ("ctrl+Right", "Escape",
// "KP_Enter"), and returns once this program has handled them, so what the
// keys started has run (boxes they opened included). False when xdotool
// could not press them or they were not handled within 20 s.
bool press(const QString& keys);

// Waits until the X window has the keyboard focus (up to 5 s).
bool wait_for_keyboard(unsigned long window);
}  // namespace x11_keys
