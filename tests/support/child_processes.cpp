#include "tests/support/child_processes.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

namespace test_support
{
std::vector<pid_t> children_named(const QString& name)
{
    std::vector<pid_t> found;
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
}  // namespace test_support
