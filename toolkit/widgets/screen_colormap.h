// The colormap of the application's windows on an X server.
//
// Qt makes one colormap of its own for every visual it draws in and gives it
// to each window it creates, though on a true-colour screen it holds nothing
// the screen's default colormap does not. A screen grab that reads the screen
// window by window, each through its colormap ("xwd -root", and the tools
// that read the screen the way it does), shows a window that lies over
// another one with the same private colormap as a black rectangle: every box
// and dialog over the main window. Windows in the screen's default colormap, as
// other X programs make them, are read as shown.
#pragma once

class QGuiApplication;

namespace zev
{
// From now on, each window of the application drawn in its screen's default
// visual takes that screen's default colormap when it is first exposed
// (again after it is made anew). The change goes over a display connection
// of its own to display_name (null: $DISPLAY), opened with the first window;
// without one the windows keep Qt's colormap. Only for the "xcb" platform;
// the filter lives as long as the application object.
void use_screen_default_colormap(QGuiApplication& application, const char* display_name);
}  // namespace zev
