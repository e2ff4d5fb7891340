/*
 * Finds one named line in a process's /proc text and returns its number, or -1 when the file or
 * line is missing; the peak's reset writes there instead.
 */
#include "tests/support/process_memory.h"

#include <QByteArray>
#include <QFile>

namespace test_support
{
namespace
{
// A "name: value kB" line of one of the process's files in /proc.
qint64 proc_figure(const QString& process, const char* file, const char* name)
{
    QFile status(QStringLiteral("/proc/%1/%2").arg(process, QLatin1String(file)));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps Pss from also matching a longer name such as Pss_Anon.
    const QByteArray key = QByteArray(name) + ':';
    // From "VmHWM:   1234 kB", simplified() leaves "1234 kB" and the first part gives 1234.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).simplified().split(' ').value(0).toLongLong();
    return -1;
}
}  // namespace

qint64 status_figure(const QString& process, const char* name)
{
    return proc_figure(process, "status", name);
}

qint64 proportional_set_kb(qint64 process)
{
    return proc_figure(QString::number(process), "smaps_rollup", "Pss");
}

qint64 status_figure(qint64 process, const char* name)
{
    return status_figure(QString::number(process), name);
}

qint64 own_resident_peak_kb()
{
    return status_figure(QStringLiteral("self"), "VmHWM");
}

bool reset_own_resident_peak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // The kernel takes 5 as the order to reset VmHWM, which own_resident_peak_kb() reads.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
}  // namespace test_support
