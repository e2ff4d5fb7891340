// The answer to one ExifTool command. Made by zev::exiftool::start_task and
// shared between the caller, who waits on it, and the worker, who fills it in:
// either may let go first. Signals are emitted on the thread that completes
// the response (mostly the worker thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QObject>

namespace zev
{
enum class exif_error
{
    timeout = 0,              // the wait ran out of time; the command may still complete
    process_not_running = 1,  // ExifTool could not be started
    process_ended = 2,        // ExifTool ended before it answered
    refused = 3,              // the command never reached ExifTool
    answer_too_large = 4,     // ExifTool's output went past the limit; it was ended
    restarts_exhausted = 5,   // ExifTool failed too often in a row; the driver gave up on it
    memory_bound = 6,         // ExifTool passed its memory bound in the command and ended
};

class exif_response : public QObject
{
    Q_OBJECT

public:
    explicit exif_response(int id);

    int id() const { return response_id; }

    // Waits on the calling thread, processing its events except user input,
    // until the command is answered or fails, or ms have passed. True when
    // it succeeded and was not cancelled. A time-out emits error(timeout) and
    // finished() and leaves the command to complete later.
    // While stop is given and set, or once gives_up says so, the wait ends
    // as at its time-out: the caller that wanted the answer has given up on it.
    bool wait(int ms, const std::atomic<bool>* stop = nullptr, const std::function<bool()>& gives_up = {});

    bool ok() const;
    QByteArray data() const;
    // The last failure, if any.
    std::optional<exif_error> error_code() const;

    // From now on nothing is emitted and wait returns false.
    void cancel();

    // Completion by the worker: stores the output, then marks success.
    void set_ready(const QByteArray& output);
    void set_error(exif_error error);

signals:
    void ready(zev::exif_response* request);
    void error(zev::exif_error error);
    void finished();

private:
    // Wakes the waiter once every signal of the completion is out.
    void settle();

    const int response_id;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool succeeded = false;
    bool settled = false;
    bool cancelled = false;
    std::optional<exif_error> last_error;
    QByteArray output;
};
}  // namespace zev

Q_DECLARE_METATYPE(zev::exif_error)
Q_DECLARE_METATYPE(zev::exif_response*)
