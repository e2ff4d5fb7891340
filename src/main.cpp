#include <iostream>
#include <memory>

#include "src/startup.h"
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
    const int code = application.exec();
    // The window writes its state as it goes: after the event loop, while the
    // application object still exists.
    window.reset();
    return code;
}
