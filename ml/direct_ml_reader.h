// Reads the lines of one connection to the local machine-learning service on
// the connection's network thread, so that the GUI thread only ever sees the
// service's own messages, already parsed. Lines that are no message of the
// service (not JSON, not an object, a type it does not send) are logged as
// short excerpts and then only counted; a run of them drops the connection,
// since a service that sends nothing else is of no use and would keep the
// machine busy reading.
#pragma once

#include <functional>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "toolkit/core/log_excerpt.h"

class direct_ml_reader
{
public:
    // Lines in a row that are no message before the connection is dropped.
    static constexpr int max_unusable_run = 16;

    enum class verdict
    {
        message,          // `message` holds the line's object
        unusable,         // logged or counted; the line is dropped
        drop_connection,  // the last of a run: the connection must go, drop_reason() says why
    };

    // name opens every log line ("CarSegNet").
    explicit direct_ml_reader(QString name);

    verdict read(const QByteArray& line, QJsonObject& message);
    // Why the connection is dropped, after a drop_connection verdict.
    const QString& drop_reason() const { return reason; }
    // The connection has ended: the lines counted but not logged are told,
    // and the next connection starts a run of its own.
    void connection_ended();

private:
    // logged makes the line's log text, for the first few that are logged in full.
    verdict refuse(const QByteArray& line, const std::function<QString()>& logged);
    void log_counted_lines();

    const QString name;
    zev::refused_lines unknown_lines{QStringLiteral("lines of unknown type")};
    int unusable_run = 0;
    QString reason;
};
