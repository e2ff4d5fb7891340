// A process's figures as the kernel shows them in /proc/<pid>/status: its
// resident memory now and at its peak, and the peak started afresh, so that a
// test can tell what one step cost.
#pragma once

#include <QString>
#include <QtGlobal>

namespace test_support
{
// A figure of the status of process (a process id, or "self"): "VmRSS",
// "VmHWM", "RssAnon" ... in kB, or a count such as "voluntary_ctxt_switches";
// -1 when the process or the figure is not there.
qint64 status_figure(const QString& process, const char* name);
qint64 status_figure(qint64 process, const char* name);

// The process's proportional share of the memory it maps in kB (its own
// pages whole, each page it shares with others divided among them), from
// /proc/<pid>/smaps_rollup: what the process costs the machine. -1 when unread.
qint64 proportional_set_kb(qint64 process);

// This process's highest resident memory in kB since the last reset.
qint64 own_resident_peak_kb();
// Starts this process's resident peak afresh from what it holds now; false
// where the kernel does not let it.
bool reset_own_resident_peak();

// How much this process's resident peak grew while the guard lived, in kB.
class resident_peak
{
public:
    resident_peak() : start((reset_own_resident_peak(), own_resident_peak_kb())) {}
    qint64 growth_kb() const { return own_resident_peak_kb() - start; }

private:
    qint64 start;
};
}  // namespace test_support
