#include "src/startup.h"

QWidget* create_main_window(veltrim_application& application)
{
    // The main window is created here once it exists; until then start-up has
    // nothing to show.
    application.window = nullptr;
    return nullptr;
}
