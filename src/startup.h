// Veltrim's start-up, shared by main() and the tests: the steps before the
// application object exists, and those that set it up before the window.
#pragma once

#include <QWidget>

#include "toolkit/log/application.h"

// The application object. Its window type becomes MainWindow with the main window.
using veltrim_application = zev::application<QWidget>;

// Message handler, identity ("Kestrune", "Veltrim", "2.6.9"), the types of
// queued calls between threads, and the camera RAW decoder.
void prepare_start_up();

// The toolkit's proxy style, the interface languages (German, English, French) and
// the translators of the current language.
void set_up_application(QApplication& application);

// The window start-up shows, stored in application.window; null while the
// program has no main window.
QWidget* create_main_window(veltrim_application& application);
