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
// queued calls between threads, the drive's deadline.
void prepare_start_up();

// How long a drive that does not answer a call on a user's file is waited
// for: VELTRIM_DRIVE_SECONDS where set (the tests' short deadline), else the
// default. A value out of 1 to 3600 seconds, or no number, is brought within
// them (the default for no number), and the log says so.
void set_up_drive_deadline();

// The user's settings files read within a deadline and held for the run
// (zev::hold_user_settings). Called once the application object is made (the
// helper children that read the files get ready beside its making) and
// before the first settings store is read.
void hold_settings();

// Qt's pool of workers sized to the cores this process may use (at least
// two), not all the machine's: prepare_start_up does it.
void size_worker_pool();

// The camera RAW decoder, the session bus asked for, the windows in the
// screen's default colormap (X11), the toolkit's proxy style, the interface
// languages (German, English, French), the translators of the current
// language, and the picture decoder.
void set_up_application(QApplication& application);

// The picture decoder: "veltrim-decoder" beside the program, or the one
// VELTRIM_DECODER names (the tests' own build); the processor seconds a
// picture may take from VELTRIM_DECODER_CPU_SECONDS (else the default); and
// the box shown while the window waits for it. More seconds than a picture
// may take are cut to the most, and the log says so.
void set_up_decoder();

// Whether the start opens one photo named on the command line that has no
// side file, with no other photo reopened before it (the settings of the
// last run): nothing then asks ExifTool for tags before the window's first
// paint, and its start is held back until then (zev::exiftool::hold_start;
// the window starts it). Also true when the look at the named files as the
// process began went unanswered (vel::start_look_left_unanswered): the
// window looks again and starts ExifTool then, or after its first paint,
// rather than this start beside the window's building on a machine too busy
// to answer a look. False otherwise, ExifTool's start left alone.
bool metadata_tool_waits_for_first_paint(const QCoreApplication& application);

// Says once, on standard error (and so in the log), when the metadata tool
// cannot be run: without it no side file can be written. True when it can.
bool report_missing_metadata_tool(std::ostream& out);

// The factory of the main window: a new MainWindow without parent, stored in
// application.window.
MainWindow* create_main_window(veltrim_application& application);
