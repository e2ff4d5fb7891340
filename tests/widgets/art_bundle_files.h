// The art bundle's files as the widget tests walk them.
#pragma once

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include "toolkit/widgets/art.h"

// The bundle's files whose names end with one of the suffixes, in the
// resources' order (Qt's own resources aside).
inline QStringList bundle_files(const QStringList& suffixes)
{
    zev::load_art();
    QStringList paths;
    QDirIterator walk(QStringLiteral(":/"), QDirIterator::Subdirectories);
    while (walk.hasNext())
    {
        const QString path = walk.next();
        if (path.startsWith(QLatin1String(":/qt-project.org/")))
            continue;
        for (const QString& suffix : suffixes)
            if (path.endsWith(suffix))
            {
                paths << path;
                break;
            }
    }
    return paths;
}

// A file's bytes; empty when it cannot be read.
inline QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
