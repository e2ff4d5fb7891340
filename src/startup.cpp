#include "src/startup.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QThreadPool>

#include "ml/ml_integration.h"
#include "src/document/start_files.h"
#include "src/document/wait_beside.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/heap_arenas.h"
#include "toolkit/core/large_blocks.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/session_bus_probe.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/core/usable_cores.h"
#include "toolkit/files/camera_raw.h"
#include "toolkit/files/monitor_profile_source.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/out_of_memory.h"
#include "toolkit/log/held_settings.h"
#include "toolkit/log/language.h"
#include "toolkit/log/settings_files.h"
#include "toolkit/log/startup.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/decoder_wait_box.h"
#include "toolkit/widgets/font_configuration.h"
#include "toolkit/widgets/out_of_memory_box.h"
#include "toolkit/widgets/proxy_style.h"
#include "toolkit/widgets/screen_colormap.h"

namespace
{
// The name under which Qt keeps its connection to the session bus.
const QString qt_session_bus_name = QStringLiteral("qt_default_session_bus");
// A bus answers its first question in milliseconds.
constexpr std::chrono::milliseconds session_bus_wait{1500};

// The accessibility bridge asks for the session bus when the first text
// widget is made, and waits for the answer. Where no bus runs (a bare X
// server), D-Bus first tries to launch one, and a bus that takes the
// connection but never answers holds the asker (and, through the D-Bus
// library's lock, every other asker) for as long as it likes. So the bus is
// asked first, within a deadline: when it answers, the connection is made
// beside the window's building and the bridge finds it made; when it does
// not, or no bus address is set, Qt's session bus is made ahead to an
// address that fails at once, and the window goes on without a bus.
void ask_for_session_bus()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const zev::bus_answer answer = address.isEmpty()
                                       ? zev::bus_answer::unreachable
                                       : zev::probe_bus(address.toStdString(),
                                                        std::chrono::steady_clock::now() + session_bus_wait);
    if (answer == zev::bus_answer::answered)
    {
        QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
        return;
    }
    if (answer == zev::bus_answer::silent)
        std::cerr << zev::did_not_answer_within(QStringLiteral("The session bus"), session_bus_wait).toStdString()
                  << ": the program goes on without it." << std::endl;
    else if (!address.isEmpty())
        std::cerr << "The session bus cannot be reached: the program goes on without it." << std::endl;
    QDBusConnection::connectToBus(QStringLiteral("unix:path=/proc/self/no-session-bus"), qt_session_bus_name);
}

// How long the start waits for the settings files: a drive that answers
// does so far sooner, and one that does not is not waited for with no window
// to show for it.
constexpr std::chrono::milliseconds settings_read_bound{5000};

// Looks at the settings files and holds their copies, every call within one
// deadline (also the looks at odd files, which otherwise wait the patience
// of file calls each).
void hold_settings_files(const QStringList& applications)
{
    const auto deadline = std::chrono::steady_clock::now() + settings_read_bound;
    const int patience = zev::path_calls_patience();
    zev::set_path_calls_patience(int(settings_read_bound.count()));
    if (zev::divert_irregular_settings_files(applications).isEmpty())
        zev::hold_user_settings(applications, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - std::chrono::steady_clock::now()));
    zev::set_path_calls_patience(patience);
}
}  // namespace

void size_worker_pool()
{
    // Qt's pool counts every core of the machine: on cores given to this
    // process (taskset, a container's set) more workers than it may run
    // only take turns with the window's thread. At least two: a task that
    // waits (a tag read, the session bus) leaves the others a worker.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(2, zev::usable_core_count()));
}

void prepare_start_up()
{
    // Before any file of the user's is waited for.
    set_up_drive_deadline();
    size_worker_pool();
    // Beside everything below: the first font the window asks for finds the
    // configuration loaded.
    zev::load_font_configuration_beside();
    // Before the first photo: its working images, made and freed at every
    // step, are mapped apart and do not leave the heap full of holes.
    zev::map_large_blocks_apart();
    // Under an address-space limit, the heaps of the threads leave room for
    // the threads' stacks and the photos.
    zev::bound_heaps_under_address_limit();
    // Before the application object makes the first Xlib call, so that any
    // thread may use Xlib.
    zev::enable_x11_threads();
    zev::prepare_application({QStringLiteral("Kestrune"), QStringLiteral("veltrim.example"),
                              QStringLiteral("Veltrim"), QStringLiteral("2.6.9")});
    // Every window paints with the raster engine and holds no OpenGL child:
    // without this, each top-level window asks for an OpenGL-capable surface,
    // and the first one loads the OpenGL drivers before it can show.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, true);
    // Before any object exists, so that queued calls between the GUI thread
    // and the workers find their types.
    zev::ml_integration::register_metatypes();
}

void hold_settings()
{
    // The partner's store is read by the settings dialog.
    hold_settings_files({QCoreApplication::applicationName(), QStringLiteral("Tarnwick")});
}

void set_up_application(QApplication& application)
{
    // Photos are developed through LibRaw with the loader's noise reduction,
    // not by the image library's own RAW decoder. Registered once the
    // application object exists, before any photo is read: by then the image
    // library, loading since main began, is there, and the window's thread
    // does not wait for it.
    zev::camera_raw_format();
    // Two answers the window waits for on X11 are asked for here, beside the
    // window's building, each within a deadline: the session bus, for the
    // accessibility bridge; and the screen's colour profile, which the window
    // follows from the start, read over a display connection of its own
    // from the display the window is on.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
    {
        zev::prefetch_x11_root_window_profile(zev::application_x11_display(),
                                             zev::platform_monitor_profile_source().screen_number(nullptr));
        ask_for_session_bus();
        // Boxes and dialogs over the main window show in a grab of the
        // whole screen, not as black rectangles.
        zev::use_screen_default_colormap(application, zev::application_x11_display());
    }
    auto* style = new zev::proxy_style;
    style->set_tooltip_delay(2000);
    QApplication::setStyle(style);

    auto& locales = zev::supported_locales();
    const QLocale french(QLocale::French, QLocale::AnyCountry);
    if (!locales.contains(french))
        locales.append(french);
    zev::install_translators(application, zev::current_language(vel::setting::lang.name()));
    zev::set_out_of_memory_box(zev::out_of_memory_message_box);
    set_up_decoder();
}

void set_up_drive_deadline()
{
    const QByteArray asked = qgetenv("VELTRIM_DRIVE_SECONDS");
    if (asked.isEmpty())
        return;
    constexpr int fewest_seconds = 1;
    constexpr int most_seconds = 3600;
    bool number = false;
    const long long asked_seconds = asked.trimmed().toLongLong(&number);
    const int seconds = number ? int(std::clamp<long long>(asked_seconds, fewest_seconds, most_seconds))
                               : vel::outside_read_seconds();
    if (!number || seconds != asked_seconds)
        std::cerr << "VELTRIM_DRIVE_SECONDS=" << asked.toStdString() << " is not a number of seconds from "
                  << fewest_seconds << " to " << most_seconds << "; " << seconds << " seconds are used." << std::endl;
    vel::set_outside_read_seconds(seconds);
}

void set_up_decoder()
{
    const QString named = qEnvironmentVariable("VELTRIM_DECODER");
    zev::decoder::set_program(!named.isEmpty() ? named
                                               : QCoreApplication::applicationDirPath() + QStringLiteral("/veltrim-decoder"));
    const int asked_seconds = qEnvironmentVariableIntValue("VELTRIM_DECODER_CPU_SECONDS");
    const int seconds = zev::decoder::set_cpu_seconds_per_picture(asked_seconds);
    if (asked_seconds > seconds)
        std::cerr << "VELTRIM_DECODER_CPU_SECONDS=" << asked_seconds << " is more than a picture may take; " << seconds
                  << " seconds are used." << std::endl;
    zev::decoder::set_wait_display(zev::decoder_wait_box::make);
}

bool metadata_tool_waits_for_first_paint(const QCoreApplication& application)
{
    const QSettings settings(QStringLiteral("Kestrune"), QCoreApplication::applicationName());
    const QString reopened = vel::read_setting(settings, vel::setting::settings_reopen)
                                 ? vel::read_setting(settings, vel::setting::settings_file_last_photo)
                                 : QString();
    const bool waits = vel::start_look_left_unanswered() ||
                       vel::named_photo_alone_without_side_file(application.arguments(), reopened);
    zev::exiftool::hold_start(waits);
    return waits;
}

bool report_missing_metadata_tool(std::ostream& out)
{
    const QFileInfo program(zev::exiftool::program());
    if (program.isFile() && program.isExecutable())
        return true;
    out << "ExifTool cannot be run (looked for \"" << program.filePath().toStdString()
        << "\"): brush side files cannot be saved and photo tags are not read or copied. Install it, on Debian "
           "with the package libimage-exiftool-perl, or place \"exiftool\" beside the program."
        << std::endl;
    return false;
}
