/*
 * Reads Linux's /proc to find processes by name or by ancestry, and to confirm that a signalled
 * process has really stopped. Both searches walk the folders of /proc and skip an entry whose file
 * does not open, since a process may end during the walk. stop_process polls process_state and
 * succeeds only once the kernel shows the stop. Nothing is kept between calls, so an answer is a
 * snapshot that can be out of date at once.
 */
#include "tests/support/child_processes.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include <QDir>
#include <QFile>

namespace test_support
{
std::vector<pid_t> children_named(const QString& name)
{
    std::vector<pid_t> found;
    // The line breaks on both sides make the match exact: parent 12 does not match a line for 123.
    const QString parent = QStringLiteral("\nPPid:\t%1\n").arg(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(status.readAll());
        if (text.startsWith(QStringLiteral("Name:\t") + name + QLatin1Char('\n')) && text.contains(parent))
            found.push_back(pid_t(entry.toInt()));
    }
    return found;
}

std::vector<pid_t> descendants_of(pid_t process)
{
    // Each process's parent, from "<pid> (<name>) <state> <ppid> ...".
    std::vector<std::pair<pid_t, pid_t>> parents;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
    {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name may itself hold ')' or spaces, so the last ')' ends it: "7 (a) b) S 3" leaves
        // "S 3", whose second field is the parent, 3.
        const int name_end = text.lastIndexOf(')');
        if (name_end < 0)
            continue;
        const QList<QByteArray> fields = text.mid(name_end + 2).split(' ');
        if (fields.size() > 1)
            parents.emplace_back(pid, pid_t(fields[1].toInt()));
    }
    std::vector<pid_t> found;
    // Ids still to be searched for children; the starting process is searched but not itself
    // reported.
    std::vector<pid_t> next{process};
    while (!next.empty())
    {
        const pid_t parent = next.back();
        next.pop_back();
        for (const auto& [pid, its_parent] : parents)
            if (its_parent == parent)
            {
                found.push_back(pid);
                next.push_back(pid);
            }
    }
    return found;
}

char process_state(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "<pid> (<name>) <state> ...": the name may hold any character.
    const QByteArray text = stat.readAll();
    const int name_end = text.lastIndexOf(')');
    return name_end < 0 || name_end + 2 >= text.size() ? 0 : text.at(name_end + 2);
}

bool stop_process(pid_t pid)
{
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until)
    {
        const char state = process_state(pid);
        // The process is gone, so waiting out the deadline would be pointless.
        if (state == 0)
            return false;
        if (state == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
}  // namespace test_support
