#include <iostream>
#include <memory>

#include <QCoreApplication>
#include <QDebug>

#include "src/startup.h"
#include "src/window/stop_signals.h"
#include "toolkit/log/application_log.h"

int main(int argc, char* argv[])
{
    prepare_start_up();
    veltrim_application application(argc, argv);
    set_up_application(application);
    // From here on standard output and standard error are mirrored into the log.
    zev::application_log::create(&application);
    report_missing_metadata_tool(std::cerr);

    std::unique_ptr<MainWindow> window(create_main_window(application));
    QGuiApplication::setQuitOnLastWindowClosed(true);
    window->show();
    // TERM, INT and HUP close the window as the user would (its edits go to
    // the side file), then the program ends.
    const vel::stop_signals stops([&window](int signal) {
        qInfo("Signal %d: closing the window.", signal);
        window->closing_by = MainWindow::close_origin::stop;
        if (!window->isVisible() || window->close())
            QCoreApplication::quit();
    });
    const int code = application.exec();
    // The window writes its state as it goes: after the event loop, while the
    // application object still exists.
    window.reset();
    return code;
}
