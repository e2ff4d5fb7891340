#include <iostream>

#include "src/startup.h"
#include "toolkit/log/application_log.h"
#include "toolkit/core/build_info.h"
#include "toolkit/core/qt_stream.h"

int main(int argc, char* argv[])
{
    prepare_start_up();
    veltrim_application application(argc, argv);
    set_up_application(application);
    // From here on standard output and standard error are mirrored into the log.
    zev::application_log::create(&application);

    QWidget* window = create_main_window(application);
    if (window == nullptr)
    {
        // Without a main window there is nothing to run: report the build and end.
        std::cout << QCoreApplication::applicationName() << " " << QCoreApplication::applicationVersion() << " ("
                  << zev::build_info::application_revision() << ")\n"
                  << zev::build_info::components_text() << std::flush;
        return 0;
    }
    QGuiApplication::setQuitOnLastWindowClosed(true);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return application.exec();
}
