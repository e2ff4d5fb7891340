/*
 * Creates the main window and records it in the application object.
 */
#include "src/startup.h"

MainWindow* create_main_window(veltrim_application& application)
{
    auto* window = new MainWindow;
    application.window = window;
    return window;
}
