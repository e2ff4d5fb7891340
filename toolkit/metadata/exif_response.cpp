/*
 * Carries one command's outcome from the thread that completes it to a thread blocked in wait. One
 * mutex guards the flags, the error and the output. A completion records its result under the
 * lock, emits its signals unlocked, and only then marks the response settled and wakes the waiter.
 */
#include "toolkit/metadata/exif_response.h"

#include <chrono>

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace zev
{
exif_response::exif_response(int id) : response_id(id) {}

bool exif_response::wait(int ms, const std::atomic<bool>* stop, const std::function<bool()>& gives_up)
{
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 0);
    while (true)
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Tested before settled, so a cancelled response returns false even if it had
            // succeeded.
            if (cancelled)
                return false;
            if (settled)
                return succeeded;
            // gives_up runs with the mutex held, so it must not call ok(), data() or cancel() on
            // this response. An answer already settled beats an expired deadline, as it was tested
            // first.
            if (deadline.hasExpired() || (stop != nullptr && stop->load()) || (gives_up && gives_up()))
            {
                last_error = exif_error::timeout;
                // Directly connected slots may call ok() or error_code(), which lock this mutex.
                // settled stays false, so a late answer still completes and emits finished()
                // again.
                lock.unlock();
                emit error(exif_error::timeout);
                emit finished();
                return false;
            }
            // Sleeps until the worker completes the response, but wakes at
            // least every 10 ms to let the calling thread's events through.
            // A negative ms never expires (remaining time -1): it sleeps too.
            const qint64 remaining = deadline.remainingTime();
            // With 250 ms left it sleeps up to 10; with 4 left, up to 4.
            const qint64 slice = remaining < 0 ? 10 : std::min<qint64>(remaining, 10);
            changed.wait_for(lock, std::chrono::milliseconds(slice),
                             [this] { return settled || cancelled; });
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
}

bool exif_response::ok() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return succeeded && !cancelled;
}

QByteArray exif_response::data() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return output;
}

std::optional<exif_error> exif_response::error_code() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return last_error;
}

void exif_response::cancel()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
    }
    changed.notify_all();
}

void exif_response::set_ready(const QByteArray& bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Stored even when cancelled: data() then returns the bytes while ok() stays false.
        output = bytes;
        if (cancelled)
            return;
        succeeded = true;
    }
    emit ready(this);
    emit finished();
    settle();
}

void exif_response::set_error(exif_error code)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // No settle() is needed here, since a waiter already ends on cancelled.
        if (cancelled)
            return;
        succeeded = false;
        last_error = code;
    }
    emit error(code);
    emit finished();
    settle();
}

void exif_response::settle()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        settled = true;
    }
    changed.notify_all();
}
}  // namespace zev
