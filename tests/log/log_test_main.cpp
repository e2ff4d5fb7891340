// The tests of the shell's toolkit run under zev::application, whose window is
// any widget, on the offscreen platform, with settings and caches in a
// temporary folder.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/log/log_test_application.h"

namespace log_test
{
test_application* application = nullptr;
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    QCoreApplication::setOrganizationName("Kestrune");
    QCoreApplication::setApplicationName("Veltrim");
    QCoreApplication::setApplicationVersion("2.6.9");
    log_test::test_application application(argc, argv);
    log_test::application = &application;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
