/*
 * Sorts the lines of a connection into messages to hand on and lines of no use. read() parses a
 * line and compares its type with four known names; what fails either test goes through refuse(),
 * which limits the logging and counts the run. A known message, the end of the connection or a
 * drop verdict sets the run back to zero.
 */
#include "ml/direct_ml_reader.h"

#include <utility>

#include <QJsonDocument>
#include <QJsonParseError>

#include "ml/ml_direct_log.h"

direct_ml_reader::direct_ml_reader(QString connection_name) : name(std::move(connection_name)) {}

direct_ml_reader::verdict direct_ml_reader::read(const QByteArray& line, QJsonObject& message)
{
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        return refuse(line, [&] {
            return QStringLiteral("%1: Failed to parse server reply: %2 (%3): %4")
                .arg(name, parse_error.errorString())
                .arg(int(parse_error.error))
                .arg(zev::log_excerpt(line));
        });
    // A JSON array parses without error but gives an empty object here, so it is refused for its
    // empty type.
    QJsonObject object = document.object();
    const QString type = object.value("type").toString();
    const bool known = type == QLatin1String("parameters") || type == QLatin1String("error") ||
                       type == QLatin1String("queued") || type == QLatin1String("result");
    if (!known)
        return refuse(line, [&] {
            return QStringLiteral("%1: Received unknown message type \"%2\": %3")
                .arg(name, zev::log_excerpt(type, 64),
                     zev::log_excerpt(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        });
    unusable_run = 0;
    log_counted_lines();
    message = std::move(object);
    return verdict::message;
}

// The log text comes as a function, so that a flood of bad lines costs no formatting once they are
// merely counted.
direct_ml_reader::verdict direct_ml_reader::refuse(const QByteArray& line, const std::function<QString()>& logged)
{
    if (unknown_lines.note())
        qCCritical(ml_direct_log, "%s", qUtf8Printable(logged()));
    else if (unknown_lines.summary_due())
        log_counted_lines();
    if (++unusable_run < max_unusable_run)
        return verdict::unusable;
    log_counted_lines();
    qCCritical(ml_direct_log, "%s: %d lines in a row were none of the service's messages; dropping the connection. "
               "The last: %s",
               qUtf8Printable(name), unusable_run, qUtf8Printable(zev::log_excerpt(line, 256)));
    reason = QStringLiteral("The machine-learning service sent %1 lines in a row that are none of its messages; "
                            "the connection was dropped.")
                 .arg(unusable_run);
    // The run starts afresh for the next connection, while the reason stays readable through
    // drop_reason().
    unusable_run = 0;
    return verdict::drop_connection;
}

void direct_ml_reader::connection_ended()
{
    unusable_run = 0;
    log_counted_lines();
}

void direct_ml_reader::log_counted_lines()
{
    const QString summary = unknown_lines.take_summary();
    if (!summary.isEmpty())
        qCCritical(ml_direct_log, "%s: %s", qUtf8Printable(name), qUtf8Printable(summary));
}
