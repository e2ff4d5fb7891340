// Loads one photo as the program loads a partner's photo, in a process of
// its own, and writes what became of it to a report file:
//   photo_load_probe <photo> <report> <ExifTool's command time-out in ms>
// The load is the image value's own (ExifTool's tags read beside the
// decoder process's pixels), bounded as a whole by the drive's seconds
// (VELTRIM_DRIVE_SECONDS); the decoder's processor seconds come from
// VELTRIM_DECODER_CPU_SECONDS, as the program takes them. The report has one
// fact a line:
//   before <pid> <kB>   a process of the tree before the load, its resident
//                       size when its peak was started afresh
//   loaded <0|1>
//   size <width> <height>
//   centre <red> <green> <blue>   the middle pixel, for a 4-byte picture
//   failure <text>      what the load said when it failed
//   peak <pid> <kB>     the resident peak of a process of the tree after the load
#include <chrono>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include "tests/support/child_processes.h"
#include "tests/support/process_memory.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/load.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
// The program waits 30 seconds for a drive unless told otherwise.
int drive_seconds()
{
    const int asked = qEnvironmentVariableIntValue("VELTRIM_DRIVE_SECONDS");
    return asked > 0 ? asked : 30;
}

// Starts the resident peak of the process afresh.
bool reset_peak(qint64 process)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(process));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

std::vector<qint64> tree()
{
    std::vector<qint64> processes{QCoreApplication::applicationPid()};
    for (pid_t descendant : test_support::descendants_of(pid_t(QCoreApplication::applicationPid())))
        processes.push_back(descendant);
    return processes;
}
}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 4)
        return 2;
    const QString photo = QString::fromLocal8Bit(argv[1]);
    QFile report_file(QString::fromLocal8Bit(argv[2]));
    if (!report_file.open(QIODevice::WriteOnly))
        return 2;
    QTextStream report(&report_file);
    zev::decoder::set_program(qEnvironmentVariable("VELTRIM_DECODER"));
    zev::decoder::set_cpu_seconds_per_picture(qEnvironmentVariableIntValue("VELTRIM_DECODER_CPU_SECONDS"));
    zev::exiftool::set_command_timeout(QByteArray(argv[3]).toInt());

    for (qint64 process : tree())
        if (reset_peak(process))
            report << "before " << process << ' ' << test_support::status_figure(process, "VmRSS") << '\n';
    zev::image_unified<zev::image_freeimage> image;
    zev::forget_load_failure();
    bool loaded = false;
    {
        const std::chrono::seconds drive(drive_seconds());
        const zev::decoder::waits_bound bound(
            std::chrono::steady_clock::now() + drive,
            zev::did_not_answer_within(QStringLiteral("The drive"), drive) + QLatin1Char('.'));
        loaded = image.load(photo, false, false, true);
    }
    report << "loaded " << (loaded ? 1 : 0) << '\n';
    report << "size " << image.width() << ' ' << image.height() << '\n';
    if (loaded && image.bytes_per_pixel() == 4)
    {
        const unsigned char* middle = image.scan_line(image.height() / 2) + 4 * (image.width() / 2);
        report << "centre " << int(middle[2]) << ' ' << int(middle[1]) << ' ' << int(middle[0]) << '\n';
    }
    if (!loaded)
        report << "failure " << zev::last_load_failure() << '\n';
    for (qint64 process : tree())
        report << "peak " << process << ' ' << test_support::status_figure(process, "VmHWM") << '\n';
    report.flush();
    report_file.close();
    zev::exiftool::shutdown(false);
    return 0;
}
