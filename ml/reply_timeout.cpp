/*
 * Aborts a running reply once its timer expires; download progress restarts the timer while the
 * average speed since the start stays above the minimum.
 */
#include "ml/reply_timeout.h"

#include <QNetworkReply>
#include <QTimerEvent>

namespace zev
{
reply_timeout::reply_timeout(QNetworkReply* reply, int timeout_ms, int min_speed_kib, action_kind action)
    : QObject(reply), action(action), timeout_ms(timeout_ms), min_speed_kib(min_speed_kib)
{
    if (!reply || !reply->isRunning())
        return;
    start = last_restart = QDateTime::currentDateTimeUtc();
    timer.start(timeout_ms, Qt::PreciseTimer, this);
    connect(reply, &QNetworkReply::finished, this, &QObject::deleteLater);
    connect(reply, &QNetworkReply::downloadProgress, this, &reply_timeout::downloadProgress);
}

reply_timeout::~reply_timeout()
{
    timer.stop();
}

void reply_timeout::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer.timerId())
        return QObject::timerEvent(event);
    timer.stop();
    auto* reply = qobject_cast<QNetworkReply*>(parent());
    if (reply && reply->isRunning() && action == abort_reply)
        reply->abort();
}

void reply_timeout::downloadProgress(qint64 bytes_received, qint64)
{
    if (bytes_received <= 0 || !timer.isActive())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double seconds = start.msecsTo(now) / 1000.0;
    const double speed = seconds > 0 ? bytes_received / seconds : 0.0;
    // With a minimum of 10 and a time-out of 30000 ms, 400000 bytes after 20 s give 20000 bytes/s,
    // above 10240, and 20 s since the last restart exceed the 15 s half, so a full 30 s begins
    // again. The half keeps frequent progress signals from restarting the timer each time.
    if (speed > min_speed_kib * 1024.0 && last_restart.msecsTo(now) >= timeout_ms / 2) {
        timer.start(timeout_ms, Qt::PreciseTimer, this);
        last_restart = now;
    }
}
}  // namespace zev
