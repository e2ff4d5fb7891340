#include <iostream>

#include <QApplication>

#include "toolkit/core/build_info.h"
#include "toolkit/core/qt_stream.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("Kestrune");
    QCoreApplication::setApplicationName("Veltrim");
    QCoreApplication::setApplicationVersion("2.6.9");

    std::cout << QCoreApplication::applicationName() << " " << QCoreApplication::applicationVersion() << " ("
              << zev::build_info::application_revision() << ")\n"
              << zev::build_info::components_text() << std::flush;
    return 0;
}
