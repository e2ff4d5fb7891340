// Veltrim's start-up, shared by main() and the tests: the steps before the
// application object exists, and those that set it up before the window.
#pragma once

#include <ostream>

#include "src/window/main_window.h"
#include "toolkit/log/application.h"

// The application object; application events reach MainWindow::event while
// the window is visible.
using veltrim_application = zev::application<MainWindow>;

// Message handler, identity ("Kestrune", "Veltrim", "2.6.9"), the types of
// queued calls between threads, and the camera RAW decoder.
void prepare_start_up();

// The toolkit's proxy style, the interface languages (German, English, French) and
// the translators of the current language.
void set_up_application(QApplication& application);

// Says once, on standard error (and so in the log), when the metadata tool
// cannot be run: without it no side file can be written. True when it can.
bool report_missing_metadata_tool(std::ostream& out);

// The factory of the main window: a new MainWindow without parent, stored in
// application.window.
MainWindow* create_main_window(veltrim_application& application);
