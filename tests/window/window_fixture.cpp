#include "window_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QSettings>
#include <QTimer>

#include "src/window/window_environment.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/log/language.h"
#include "toolkit/widgets/message_box.h"
#include "tests/support/window_rooms.h"

QTemporaryDir* WindowTest::folder = nullptr;

void WindowTest::SetUpTestSuite()
{
    folder = new QTemporaryDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder->path());
    qputenv("XDG_CONFIG_HOME", folder->filePath(QStringLiteral("config")).toUtf8());
    // Edits kept at a stop go to the data folder: the test's own.
    qputenv("XDG_DATA_HOME", folder->filePath(QStringLiteral("data")).toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrim"));
}

void WindowTest::TearDownTestSuite()
{
    delete folder;
    folder = nullptr;
}

void WindowTest::SetUp()
{
    const auto settings = store();
    settings->clear();
    settings->sync();
    // Edits an earlier test's stop kept aside would be offered when a photo
    // of the same bytes opens.
    QDir(folder->filePath(QStringLiteral("data"))).removeRecursively();
    vel::reset_main_window_environment();
    // Windows of tests running side by side never meet on one channel port.
    vel::main_window_environment().remote_port = 0;
    set_arguments({QStringLiteral("veltrim")});
    zev::named_parameter<bool>::erase("in_remote_mode");
    zev::named_parameter<bool>::erase("vel_dont_save_settings");
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kestrune - Veltrim"));
    vel::window_rooms::call_observer = [this](const QString& call) { calls << call; };
    // A box no test answers (a photo the window cannot open, say) is closed
    // at once instead of waiting for a click; recorders take over while they live.
    zev::message_box::set_responder([](zev::message_box&) { return -1; });
    zev::set_url_opener([this](const QUrl& url) {
        desktop.open(url);
        return true;
    });
}

void WindowTest::TearDown()
{
    vel::window_rooms::call_observer = nullptr;
    zev::message_box::set_responder(nullptr);
    zev::set_url_opener({});
    vel::reset_main_window_environment();
    zev::named_parameter<bool>::erase("in_remote_mode");
}

void WindowTest::set_arguments(const QStringList& arguments)
{
    vel::main_window_environment().arguments = [arguments] { return arguments; };
}

std::unique_ptr<MainWindow> WindowTest::make_window()
{
    return std::make_unique<MainWindow>();
}

std::unique_ptr<MainWindow> WindowTest::make_window_on_ports(quint16 mask_port, quint16 shadow_port)
{
    const QString config_path =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("Kestrune/veltrim.json");
    QFile file(config_path);
    if (!QDir().mkpath(QFileInfo(config_path).path()) || !file.open(QIODevice::WriteOnly))
        return nullptr;
    const QJsonObject ports{{"CarSegNet", mask_port}, {"CarShadowGenNet", shadow_port}};
    const QJsonObject ml{{"connection_string", "direct://127.0.0.1/CarBackgroundRemovalWithShadowGen"},
                         {"network_ports", ports}};
    file.write(QJsonDocument(QJsonObject{{"ml", ml}}).toJson());
    file.close();
    auto window = make_window();
    QFile::remove(config_path);
    return window;
}

std::unique_ptr<QSettings> WindowTest::store()
{
    return std::make_unique<QSettings>(QStringLiteral("Kestrune"), QStringLiteral("Veltrim"));
}

void WindowTest::clear_pending_quit()
{
    // The application's own loop starts by forgetting the quit; its
    // aboutToQuit (which shuts helpers down) is not sent meanwhile.
    QCoreApplication* application = QCoreApplication::instance();
    const bool blocked = application->blockSignals(true);
    QTimer::singleShot(0, application, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    application->blockSignals(blocked);
}
