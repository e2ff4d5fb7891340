// Collects the messages Qt's logging writes while it lives.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class log_capture
{
public:
    log_capture();
    ~log_capture();
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    bool contains(const QString& line) const { return lines.contains(line); }

    QStringList lines;

private:
    QtMessageHandler previous;
};
