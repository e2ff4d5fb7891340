// The mouse buttons held now and the cursor's screen position, as the program
// reads them outside of events (for example "is a button held over the main
// view?"). Tests install their own sources instead of moving the real pointer.
// GUI thread only.
#pragma once

#include <functional>

#include <QPoint>
#include <Qt>

namespace zev
{
// QGuiApplication::mouseButtons(), or the installed source.
Qt::MouseButtons mouse_buttons();
// QCursor::pos() in global screen coordinates, or the installed source.
QPoint cursor_position();

// Install a source (tests); an empty function brings back Qt's answer.
void set_mouse_buttons_source(std::function<Qt::MouseButtons()> source);
void set_cursor_position_source(std::function<QPoint()> source);
}  // namespace zev
