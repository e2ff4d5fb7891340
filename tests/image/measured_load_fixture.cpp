/*
 * Runs the photo load probe as a child process and gathers the resident peak of each process seen
 * in its tree. The constructor prepares the child's environment, and load spawns the probe, polls
 * its tree until it ends, then merges the probe's report into the peaks polled. Both sources meet
 * in one map keyed by pid, so a process known to either is listed once. outcome_text turns the
 * result into a line for a log.
 */
#include "tests/image/measured_load_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <utility>

#include <QByteArray>
#include <QFile>

#include "tests/support/child_processes.h"
#include "tests/support/process_memory.h"

namespace measured_loads
{
namespace
{
// Empty once the process is gone, which the callers below use to tell that it has ended.
QString process_name(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}
}  // namespace

load_prober::load_prober(const load_waits& waits) : waits(waits)
{
    // This process's environment with the waits of a load in place of
    // the program's.
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        // The old entries are dropped, not just followed by new ones, since with a name given
        // twice the child could find the inherited value first.
        if (text.rfind("VELTRIM_DRIVE_SECONDS=", 0) != 0 && text.rfind("VELTRIM_DECODER_CPU_SECONDS=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("VELTRIM_DRIVE_SECONDS=" + std::to_string(waits.drive_seconds));
    environment.push_back("VELTRIM_DECODER_CPU_SECONDS=" + std::to_string(waits.decoder_cpu_seconds));
}

measured_load load_prober::load(const QString& path, const QString& report_path) const
{
    // Returned as it stands, with reported false, when the spawn fails, the time runs out, the
    // probe exits badly or its report can't be opened.
    measured_load result;
    const std::string program = VELTRIM_PHOTO_LOAD_PROBE;
    const std::string photo = QFile::encodeName(path).toStdString();
    const std::string report = QFile::encodeName(report_path).toStdString();
    const std::string timeout = std::to_string(waits.exiftool_timeout_ms);
    // argv and envp only point into the strings above and into environment, so these must outlive
    // the spawn call.
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(photo.c_str()),
                               const_cast<char*>(report.c_str()), const_cast<char*>(timeout.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t probe = 0;
    const auto started = std::chrono::steady_clock::now();
    // posix_spawn returns an error number, not -1, so anything but 0 is a failure.
    if (::posix_spawn(&probe, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return result;
    std::map<qint64, process_peak> seen;
    // A process that gives no figure keeps the last one seen. A later figure replaces the earlier
    // one without taking the higher, because the probe starts the peaks of its tree afresh before
    // the load.
    const auto look = [&seen](qint64 pid) {
        const qint64 kb = test_support::status_figure(pid, "VmHWM");
        if (kb < 0)
            return;
        process_peak& peak = seen[pid];
        peak.pid = pid;
        peak.kb = kb;
        // A child is seen under its parent's name until it starts its program.
        const QString name = process_name(pid);
        if (!name.isEmpty())
            peak.name = name;
    };
    // Past four times the drive's seconds and half a minute, a load that has
    // not ended is a fault of its own.
    int status = 0;
    bool ended = false;
    while (!ended)
    {
        // Looked at before waitpid, which reaps an ended probe and with it removes its entry in
        // /proc.
        look(probe);
        for (pid_t descendant : test_support::descendants_of(probe))
            look(descendant);
        ended = ::waitpid(probe, &status, WNOHANG) == probe;
        // With drive_seconds at 30 the limit is 4 * 30 + 30 = 150 seconds.
        if (!ended && std::chrono::steady_clock::now() - started > std::chrono::seconds(4 * waits.drive_seconds + 30))
        {
            // The whole tree seen is killed, as the probe's death alone would not end its
            // children. The blocking waitpid then reaps the probe.
            for (const auto& entry : seen)
                ::kill(pid_t(entry.first), SIGKILL);
            ::waitpid(probe, &status, 0);
            return result;
        }
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    QFile file(report_path);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !file.open(QIODevice::ReadOnly))
        return result;
    std::map<qint64, qint64> before;
    for (const QByteArray& line : file.readAll().split('\n'))
    {
        // The empty piece after the last newline gives an empty key, which no branch below takes.
        const int space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QByteArray value = line.mid(space + 1);
        const QList<QByteArray> numbers = value.split(' ');
        if (key == "before" && numbers.size() == 2)
            before[numbers[0].toLongLong()] = numbers[1].toLongLong();
        else if (key == "loaded")
        {
            result.reported = true;
            result.loaded = value == "1";
        }
        else if (key == "size" && numbers.size() == 2)
            result.size = QSize(numbers[0].toInt(), numbers[1].toInt());
        else if (key == "centre")
            for (const QByteArray& number : numbers)
                result.centre.append(number.toInt());
        else if (key == "failure")
            result.failure = QString::fromUtf8(value);
        else if (key == "peak" && numbers.size() == 2)
        {
            // A process the polling missed gets a new entry here. Its kb starts at -1, so the
            // reported figure wins.
            process_peak& peak = seen[numbers[0].toLongLong()];
            peak.pid = numbers[0].toLongLong();
            peak.kb = std::max(peak.kb, numbers[1].toLongLong());
            if (peak.name.isEmpty())
                peak.name = process_name(peak.pid);
        }
    }
    for (auto& [pid, peak] : seen)
    {
        if (pid == probe)
            peak.name = QStringLiteral("the program");
        // A process there before the load, the probe included, counts by its growth: 40000 kB
        // before and a peak of 65000 kB give 25000 kB.
        const auto there = before.find(pid);
        if (there != before.end())
            peak.kb -= there->second;
        result.processes.push_back(peak);
    }
    // The children the program leaves are ended with it; one that lingers
    // past a few seconds (ExifTool finishing a read) is ended here.
    const auto lingering_until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The five seconds are shared by all the children, not granted to each.
    for (const auto& [pid, peak] : seen)
    {
        if (pid == probe)
            continue;
        // The name is compared so that a pid passed on to another program is not waited for. A
        // zombie has already ended.
        while (std::chrono::steady_clock::now() < lingering_until && process_name(pid) == peak.name &&
               test_support::process_state(pid_t(pid)) != 'Z')
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Without the check for an empty name, a vanished process whose name was never read would
        // match.
        if (process_name(pid) == peak.name && !peak.name.isEmpty())
            ::kill(pid_t(pid), SIGKILL);
    }
    return result;
}

std::string outcome_text(const measured_load& load)
{
    // For example "opened 3000 x 2000 after 1.5 s; exiftool 40 MiB, the program 210 MiB", with the
    // names in the map's order.
    if (!load.reported)
        return "no report";
    std::string text = load.loaded ? "opened " + std::to_string(load.size.width()) + " x " +
                                         std::to_string(load.size.height())
                                   : "refused: " + load.failure.toStdString();
    text += " after " + QString::number(load.seconds, 'f', 1).toStdString() + " s;";
    // The processes of one name (the helper children, decoders started
    // again) by their count and highest peak.
    std::map<QString, std::pair<int, qint64>> by_name;
    for (const process_peak& process : load.processes)
    {
        // A new entry starts at 0 and 0, so a process with a negative figure is counted but shows
        // as 0 MiB.
        auto& [count, kb] = by_name[process.name];
        ++count;
        kb = std::max(kb, process.kb);
    }
    const char* separator = " ";
    for (const auto& [name, figures] : by_name)
    {
        // The division rounds down: 2047 kB is shown as 1 MiB.
        text += separator + name.toStdString() + (figures.first > 1 ? " x" + std::to_string(figures.first) : "") +
                " " + std::to_string(figures.second / 1024) + " MiB";
        separator = ", ";
    }
    return text;
}
}  // namespace measured_loads
