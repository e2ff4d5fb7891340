// Watchdog of a running network reply: aborts it when no sufficient download
// progress restarts the time-out. A child of the reply it watches.
#pragma once

#include <QBasicTimer>
#include <QDateTime>
#include <QObject>

class QNetworkReply;

namespace zev
{
class reply_timeout : public QObject
{
    Q_OBJECT

public:
    enum action_kind { abort_reply = 0 };

    // Starts watching at once when the reply is running; the watchdog is
    // deleted with the reply, or when the reply finishes.
    reply_timeout(QNetworkReply* reply, int timeout_ms, int min_speed_kib = 10, action_kind action = abort_reply);
    ~reply_timeout() override;

    bool isActive() const { return timer.isActive(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void downloadProgress(qint64 bytes_received, qint64 total);

private:
    QBasicTimer timer;
    int action = abort_reply;
    int timeout_ms = 0;
    int min_speed_kib = 10;
    QDateTime start;
    QDateTime last_restart;
};
}  // namespace zev
