// A photo loaded as the program loads a partner's photo, in a fresh process
// of its own (photo_load_probe), with the resident peak of every process of
// that load's tree: the program, its decoders, ExifTool and the helper
// children. The tree is looked at every 10 ms, so that short-lived children
// are seen; each process's last peak seen is its peak (a peak never falls),
// and the program reads its own and its children's at its end.
#pragma once

#include <string>
#include <vector>

#include <QList>
#include <QSize>
#include <QString>

namespace measured_loads
{
// The waits of a load: the drive's seconds (the bound of the whole load),
// ExifTool's command time-out and a picture's processor seconds.
struct load_waits
{
    int drive_seconds;
    int exiftool_timeout_ms;
    int decoder_cpu_seconds;
};

struct process_peak
{
    qint64 pid = 0;
    QString name;    // "the program" for the load's own process
    qint64 kb = -1;  // its resident peak; for a process there before the load, how far it grew
};

struct measured_load
{
    bool reported = false;  // false: the program did not end in time, or gave no report
    bool loaded = false;
    QSize size;
    QList<int> centre;  // red, green, blue of the middle pixel of a 4-byte picture
    QString failure;    // "Can't load <path>. <why>"
    std::vector<process_peak> processes;
    double seconds = 0;
};

// Loads with the waits; several threads may load at once, each load in a
// tree of its own.
class load_prober
{
public:
    explicit load_prober(const load_waits& waits);
    // report: a file the program may write its report to.
    measured_load load(const QString& photo, const QString& report) const;

private:
    load_waits waits;
    std::vector<std::string> environment;
};

// What became of a load, with each process's peak, for the test's log.
std::string outcome_text(const measured_load& load);
}  // namespace measured_loads
