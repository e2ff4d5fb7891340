#include <iostream>
#include <memory>

#include "src/startup.h"
#include "toolkit/core/build_info.h"
#include "toolkit/core/qt_stream.h"

int main(int argc, char* argv[])
{
    prepare_start_up();
    veltrim_application application(argc, argv);
    set_up_application(application);

    std::unique_ptr<QWidget> window(create_main_window(application));
    if (!window)
    {
        // Without a main window there is nothing to run: report the build and end.
        std::cout << QCoreApplication::applicationName() << " " << QCoreApplication::applicationVersion() << " ("
                  << zev::build_info::application_revision() << ")\n"
                  << zev::build_info::components_text() << std::flush;
        return 0;
    }
    QGuiApplication::setQuitOnLastWindowClosed(true);
    window->show();
    const int code = application.exec();
    // The window writes its state as it goes: after the event loop, while the
    // application object still exists.
    window.reset();
    return code;
}
