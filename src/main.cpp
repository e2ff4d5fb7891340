#include <iostream>
#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QDebug>

#include "src/document/recovered_edits.h"
#include "src/document/start_files.h"
#include "src/startup.h"
#include "src/views/start_timeline.h"
#include "src/window/display_watch.h"
#include "src/window/stop_signals.h"
#include "toolkit/core/aside_child.h"
#include "toolkit/files/monitor_profile_source.h"
#include "toolkit/image/freeimage_library.h"
#include "toolkit/log/application_log.h"
#include "toolkit/log/held_settings.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/keyboard_keeper.h"
#include "toolkit/widgets/message_box.h"

int main(int argc, char* argv[])
{
    views::mark_start_step("main");
    // FreeImage and the libraries it brings load beside the start, on the
    // core the start leaves idle; the window's first image call finds them
    // loaded or waits for the rest.
    zev::freeimage_library::start_loading();
    // Before anything else: a named photo that stays as it is from now on
    // is opened without waiting to see whether it is still being written.
    vel::look_at_command_line_files(argc, argv);
    prepare_start_up();
    // The screen's colour profile is read from the display the window is on,
    // which the application object takes off the arguments.
    zev::remember_x11_display_argument(argc, argv);
    veltrim_application application(argc, argv);
    views::mark_start_step("application object");
    hold_settings();
    views::mark_start_step("settings");
    // ExifTool's interpreter takes a while to start, and a photo with a side
    // file waits for its tags: it starts as soon as it can, beside everything
    // else. A photo named alone without a side file needs none before the
    // window has painted it: ExifTool then starts after that paint (the
    // window does it), not competing with the window for the processor.
    if (!metadata_tool_waits_for_first_paint(application))
    {
        zev::exiftool_worker_init();
        // Its writer loads on first use: one write of its own once the start's
        // reads are answered spares the first photo step that wait.
        zev::exiftool::warm_writer();
    }
    set_up_application(application);
    // Without a window manager the program's windows take the keyboard and
    // give it back themselves.
    zev::keep_keyboard_with_windows(application, zev::application_x11_display());
    views::mark_start_step("application set up");
    // From here on standard output and standard error are mirrored into the log.
    zev::application_log::create(&application);
    report_missing_metadata_tool(std::cerr);
    views::mark_start_step("log");

    // TERM, INT and HUP close the window as the user would (its edits go to
    // the side file), then the program ends. They are handled from here on:
    // the window's constructor reopens the remembered files and the photo
    // named on the command line, which can take a while; a stop that comes
    // meanwhile closes the window as soon as it exists.
    std::unique_ptr<MainWindow> window;
    bool started = false;
    bool stop_during_start_up = false;
    vel::stop_signals stops([&window, &started, &stop_during_start_up](int signal) {
        if (!started)
        {
            qInfo("Signal %d during start-up: closing the window once it exists.", signal);
            stop_during_start_up = true;
            // The window being made stops what it is reading as a stop, not
            // as a file it could not read.
            MainWindow::closing_at_stop();
            // A box asking during start-up, now or later, is closed as
            // Cancel would: the start-up ends without waiting for an answer.
            zev::message_box::answer_all_as_cancel();
            return;
        }
        window->close_on_stop(signal);
    });
    window.reset(create_main_window(application));
    views::mark_start_step("window built");
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // A signal that came while the window was being made, with no event
    // loop turning since.
    stops.handle_pending();
    if (stop_during_start_up)
    {
        qInfo("Closing the window: a stop came during start-up.");
        MainWindow::closing_at_stop();
        window->close();
        window.reset();
        zev::message_box::set_responder({});
        zev::finish_held_settings_writes(zev::held_settings_end_grace);
        zev::end_aside_children();
        return vel::exit_status_for_edits();
    }
    window->show();
    views::mark_start_step("window shown");
    started = true;
    // A display that goes away, or stops answering a stop, takes no edits
    // along: they are written or kept aside as at a stop.
    vel::watch_display([&window] { return window->keep_edits_without_display(); });
    const int code = application.exec();
    vel::display_watch_window_gone();
    // The window writes its state as it goes: after the event loop, while the
    // application object still exists.
    window.reset();
    // The settings' last changes reach their file, unless its drive does not
    // answer within a grace.
    zev::finish_held_settings_writes(zev::held_settings_end_grace);
    // The small children that made file calls end with the program, those
    // stuck on a share too (as soon as it answers); nothing waits for them.
    zev::end_aside_children();
    // Edits a stop could not write to their side file (kept aside or lost)
    // make the end no success.
    return code != 0 ? code : vel::exit_status_for_edits();
}
