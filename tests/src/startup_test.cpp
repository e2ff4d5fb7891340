#include "src/startup.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/document/wait_beside.h"
#include "tests/files/dng_fixture.h"
#include "tests/support/x11_child.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/files/camera_raw.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/load.h"
#include "toolkit/image/out_of_memory.h"
#include "toolkit/log/language.h"
#include "toolkit/log/message_handler.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/out_of_memory_box.h"
#include "toolkit/widgets/proxy_style.h"

namespace
{
class StartUp : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        settings_folder = new QTemporaryDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_folder->path());
        // The start holds copies of the user's settings files and writes
        // them back there: the test's own folder.
        qputenv("XDG_CONFIG_HOME", settings_folder->path().toUtf8());
        prepare_start_up();
        hold_settings();
        zev::install_message_handler(false, false);  // the tests' own output stays plain
    }
    static void TearDownTestSuite() { delete settings_folder; }
    void TearDown() override
    {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>())
        {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        zev::set_system_locale_source(nullptr);
        QSettings().remove("lang");
    }
    static QTemporaryDir* settings_folder;
};
QTemporaryDir* StartUp::settings_folder = nullptr;

TEST_F(StartUp, IdentityPatternAndDisplayName)
{
    EXPECT_EQ(QCoreApplication::organizationName(), "Kestrune");
    EXPECT_EQ(QCoreApplication::applicationName(), "Veltrim");
    EXPECT_EQ(QCoreApplication::applicationVersion(), "2.6.9");
    EXPECT_TRUE(QCoreApplication::organizationDomain().endsWith(".example"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Kestrune - Veltrim");
    EXPECT_NE(QMetaType::type("zev::ml_task_error"), QMetaType::UnknownType);  // queued calls find their types

    const QString line = qFormatLogMessage(QtWarningMsg, QMessageLogContext("a.cpp", 3, "f()", "ml.api"), "lost");
    EXPECT_THAT(line.toStdString(), testing::MatchesRegex(R"([0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} ml\.api: lost)"));
    const QString plain = qFormatLogMessage(QtDebugMsg, QMessageLogContext("a.cpp", 3, "f()", "default"), "found");
    EXPECT_THAT(plain.toStdString(), testing::MatchesRegex(R"(..:..:..\.... found)"));
}

// A window asking for an OpenGL-capable surface makes the platform load the
// OpenGL drivers when it first shows, which a window painted only by the
// raster engine never needs.
TEST_F(StartUp, WindowsAskForARasterSurfaceOnly)
{
    QWidget window;
    window.winId();
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->surfaceType(), QSurface::RasterSurface);
}

// The image library only logs an out-of-memory report (the decoder and the
// command-line tools link no widgets): the program's set-up installs the
// box that shows it.
TEST_F(StartUp, TheApplicationShowsTheOutOfMemoryReportInABox)
{
    const zev::out_of_memory_box before = zev::set_out_of_memory_box({});
    set_up_application(*qApp);
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    const zev::out_of_memory_box installed = zev::set_out_of_memory_box(before);
    using box_function = void (*)(const QString&, const QString&);
    const box_function* shown = installed.target<box_function>();
    ASSERT_NE(shown, nullptr) << "no box installed";
    EXPECT_EQ(*shown, &zev::out_of_memory_message_box);
}

// On X11 the session bus is asked for beside the window's building: the
// first text widget's accessibility bridge then finds it made (or known to
// be absent) instead of waiting while D-Bus tries to launch one. Elsewhere
// nothing asks for it.
TEST_F(StartUp, SessionBusIsAskedForWhenTheApplicationIsSetUpOnX11Only)
{
    const char* child_variable = "VELTRIM_TEST_SESSION_BUS_CHILD";
    const QString session_bus = QStringLiteral("qt_default_session_bus");
    set_up_application(*qApp);
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    if (x11_child::is_child(child_variable))
    {
        EXPECT_EQ(QDBusConnection(session_bus).name(), session_bus);
        return;
    }
    EXPECT_TRUE(QDBusConnection(session_bus).name().isEmpty());
    const x11_child::verdict verdict = x11_child::run(
        child_variable, QStringLiteral("StartUp.SessionBusIsAskedForWhenTheApplicationIsSetUpOnX11Only"),
        QStringLiteral("320x240"));
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}

// A session bus that takes the connection and never answers does not hold
// the window: the program goes on without the bus once its short wait is
// over, and whoever asks for the bus afterwards (the accessibility bridge,
// on the GUI thread, as the first text widget is made) gets an answer at once.
TEST_F(StartUp, ASessionBusThatNeverAnswersIsGoneOnWithout)
{
    const char* child_variable = "VELTRIM_TEST_SILENT_SESSION_BUS_CHILD";
    if (x11_child::is_child(child_variable))
    {
        set_up_application(*qApp);
        // Asked on a thread of the test's own, so that a wait for the silent
        // bus fails the test instead of hanging it; the bound lies below the
        // D-Bus library's own time-out of 25 seconds.
        auto asked = std::make_shared<std::atomic<int>>(0);
        std::thread([asked] { *asked = QDBusConnection::sessionBus().isConnected() ? 1 : 2; }).detach();
        for (int i = 0; i < 1500 && asked->load() == 0; ++i)
            QThread::msleep(10);
        EXPECT_EQ(asked->load(), 2) << "0: still waiting for the bus, 1: connected to it";
        return;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("bus")));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(std::size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    // Connections wait in the backlog, accepted by the kernel, never answered.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
    const x11_child::verdict verdict = x11_child::run(
        child_variable, QStringLiteral("StartUp.ASessionBusThatNeverAnswersIsGoneOnWithout"), QStringLiteral("320x240"));
    if (before.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", before);
    ::close(listener);
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}

// Qt's pool takes as many workers as the cores this process may run on
// (taskset, a container's set), at least two, not every core of the machine.
TEST_F(StartUp, PoolWorkersFollowTheCoresTheProcessMayUse)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed))
            cores.push_back(core);
    struct pool_case
    {
        std::size_t cores;
        int workers;
    };
    for (const pool_case c : {pool_case{1, 2}, pool_case{2, 2}, pool_case{3, 3}})
    {
        if (c.cores > cores.size())
            continue;
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (std::size_t i = 0; i < c.cores; ++i)
            CPU_SET(cores[i], &narrowed);
        ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        size_worker_pool();
        const int workers = QThreadPool::globalInstance()->maxThreadCount();
        ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
        EXPECT_EQ(workers, c.workers) << c.cores << " cores";
    }
    size_worker_pool();
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), std::max(2, int(cores.size())));
}

TEST_F(StartUp, TranslatorsFollowTheLanguage)
{
    const struct
    {
        const char* stored;
        QLocale::Language system;
        const char* toolkit_text;
        const char* program_text;
    } cases[] = {
        {"", QLocale::German, "Schwerer Fehler", "Abbrechen"},
        {"fr", QLocale::German, "Erreur fatale", "Cancel"},  // only the toolkit speaks French
        {"en", QLocale::German, "Fatal error", "Cancel"},
        {"", QLocale::Korean, "Fatal error", "Cancel"},
        {"it", QLocale::German, "Errore irreversibile", "Cancel"},  // Spanish and Italian: the toolkit only
        {"es", QLocale::German, "Error fatal", "Cancel"},
        {"pt", QLocale::German, "Fatal error", "Cancel"},  // no such catalogue: nothing is translated
    };
    for (const auto& row : cases)
    {
        QSettings().setValue("lang", row.stored);
        zev::set_system_locale_source([&row] { return QLocale(row.system); });
        set_up_application(*qApp);
        EXPECT_EQ(qApp->findChildren<QTranslator*>().size(), 3) << row.stored;
        EXPECT_EQ(QCoreApplication::translate("QObject", "Fatal error"), row.toolkit_text) << row.stored;
        EXPECT_EQ(QCoreApplication::translate("vel_dialog_saving", "Cancel"), row.program_text) << row.stored;
        TearDown();
    }
    EXPECT_EQ(zev::supported_locales().size(), 3);  // French appended once
    const auto* style = qobject_cast<zev::proxy_style*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 2000);
    EXPECT_EQ(zev::supported_locales()[2].language(), QLocale::French);
}

TEST_F(StartUp, CameraRawPhotosAreDevelopedThroughLibRaw)
{
    EXPECT_EQ(zev::camera_raw_decoder_format.load(), zev::camera_raw_format());
    QTemporaryDir folder;
    const QString path = folder.filePath("photo.dng");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(files_test::synthetic_dng(32, 24));
    file.close();

    zev::image_unified<zev::image_freeimage> photo(path, true, false, true);
    ASSERT_EQ(photo.width(), 32);
    EXPECT_EQ(photo.height(), 24);
    EXPECT_EQ(photo.bytes_per_pixel(), 8);  // the loader's 16-bit development
}

TEST_F(StartUp, MissingMetadataToolIsReportedWithItsPackage)
{
    const QString before = zev::exiftool::program();
    QTemporaryDir folder;
    struct row
    {
        QString program;
        bool runnable;
    };
    const QString script = folder.filePath("exiftool");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(file.permissions() | QFile::ExeOwner));
    const QString not_executable = folder.filePath("plain");
    QFile plain(not_executable);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    for (const row& r : {row{folder.filePath("missing/exiftool"), false}, row{not_executable, false},
                         row{folder.path(), false}, row{script, true}})
    {
        zev::exiftool::set_program(r.program);
        std::ostringstream out;
        EXPECT_EQ(report_missing_metadata_tool(out), r.runnable) << r.program.toStdString();
        if (r.runnable)
        {
            EXPECT_EQ(out.str(), "");
            continue;
        }
        const std::string said = out.str();
        EXPECT_THAT(said, testing::HasSubstr("libimage-exiftool-perl"));
        EXPECT_THAT(said, testing::HasSubstr(r.program.toStdString()));
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "one line";
    }
    zev::exiftool::set_program(before);
}
TEST_F(StartUp, AnEnormousDecoderTimeIsCutToTheMostAndTheLogSaysSo)
{
    const int before = zev::decoder::cpu_seconds_per_picture();
    const QString program = zev::decoder::program();
    qputenv("VELTRIM_DECODER_CPU_SECONDS", "1200000000");
    std::ostringstream said;
    std::streambuf* old = std::cerr.rdbuf(said.rdbuf());
    set_up_decoder();
    std::cerr.rdbuf(old);
    qunsetenv("VELTRIM_DECODER_CPU_SECONDS");
    EXPECT_EQ(zev::decoder::cpu_seconds_per_picture(), zev::decoder::most_cpu_seconds_per_picture);
    EXPECT_THAT(said.str(), testing::HasSubstr("VELTRIM_DECODER_CPU_SECONDS=1200000000 is more than a picture may "
                                               "take; 3600 seconds are used."));
    zev::decoder::set_cpu_seconds_per_picture(before);
    zev::decoder::set_wait_display(nullptr);
    zev::decoder::set_program(program);
}
TEST_F(StartUp, TheDrivesDeadlineFromTheEnvironmentIsKeptWithinItsBoundsAndTheLogSaysWhenNot)
{
    const int before = vel::outside_read_seconds();
    struct deadline_case
    {
        const char* asked;
        int seconds;  // 0: the deadline before
        const char* told;  // empty: nothing said
    };
    const deadline_case cases[] = {
        {"4", 4, ""},
        {"3600", 3600, ""},
        {"0", 1, "VELTRIM_DRIVE_SECONDS=0 is not a number of seconds from 1 to 3600; 1 seconds are used."},
        {"-5", 1, "VELTRIM_DRIVE_SECONDS=-5 is not a number of seconds from 1 to 3600; 1 seconds are used."},
        {"99999999999", 3600,
         "VELTRIM_DRIVE_SECONDS=99999999999 is not a number of seconds from 1 to 3600; 3600 seconds are used."},
        {"soon", 0, "VELTRIM_DRIVE_SECONDS=soon is not a number of seconds from 1 to 3600;"},
    };
    for (const deadline_case& row : cases)
    {
        SCOPED_TRACE(row.asked);
        vel::set_outside_read_seconds(before);
        qputenv("VELTRIM_DRIVE_SECONDS", row.asked);
        std::ostringstream said;
        std::streambuf* old = std::cerr.rdbuf(said.rdbuf());
        set_up_drive_deadline();
        std::cerr.rdbuf(old);
        EXPECT_EQ(vel::outside_read_seconds(), row.seconds != 0 ? row.seconds : before);
        EXPECT_EQ(zev::path_calls_patience(), (vel::outside_read_seconds() + 5) * 1000);
        if (*row.told == '\0')
        {
            EXPECT_EQ(said.str(), "");
        }
        else
        {
            EXPECT_THAT(said.str(), testing::HasSubstr(row.told));
        }
    }
    qunsetenv("VELTRIM_DRIVE_SECONDS");
    vel::set_outside_read_seconds(before);
}
}  // namespace
