// The shared libraries a running process has mapped.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Their file names, each once; none when the process is gone.
inline QStringList libraries_mapped(pid_t process)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : maps.readAll().split('\n'))
    {
        const int slash = line.lastIndexOf('/');
        const QString name = slash >= 0 ? QString::fromUtf8(line.mid(slash + 1)) : QString();
        if (name.contains(QStringLiteral(".so")) && !found.contains(name))
            found << name;
    }
    return found;
}
