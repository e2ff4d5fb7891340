// A box or progress window the program shows over a window and takes away
// again itself takes the keyboard while shown. Where a window manager runs it
// gives the keyboard back to the window underneath; where none runs (a bare X
// server, a kiosk) the keyboard falls to the screen's root and every key
// after is lost. The box gives it back itself.
#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace zev
{
// Runs hide, which hides box; when box had the keyboard (or over still has it,
// the box's taking it not yet heard of), over is made the active window
// again. With another program's window active nothing is taken from it.
void hide_returning_keyboard(QWidget& box, QWidget* over, const std::function<void()>& hide);

// Runs box modally and returns what its run returned. When it had the
// keyboard as it went (it was answered here, by a key or a click), the window
// it was shown over is made the active window again: over's window, or
// without one the window that was active when the box opened.
int exec_returning_keyboard(QDialog& box, QWidget* over);
}  // namespace zev
