#include "src/startup.h"

#include "src/window/main_window.h"

QWidget* create_main_window(veltrim_application& application)
{
    auto* window = new MainWindow;
    application.window = window;
    return window;
}
