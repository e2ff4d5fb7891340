// The driver's process-wide state: making, reaching and stopping the worker.
#include "toolkit/metadata/exiftool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include "toolkit/metadata/exiftool_worker.h"

namespace zev
{
namespace
{
// Guards making and stopping the worker, and handing commands to it, so
// that no command reaches a worker that is being deleted.
std::mutex driver_mutex;
exiftool_worker* worker = nullptr;
QThread* worker_thread = nullptr;
// Never destroyed: a tag read beside the caller, which nothing joins, may
// reach the driver while the program's static objects are being destroyed.
QString& configured_program = *new QString;
bool post_routine_added = false;

// How long a quit waits for the worker to end ExifTool (its own passes
// take about six seconds at most), and then for its thread to end.
constexpr int worker_shutdown_bound_ms = 8000;
constexpr int worker_thread_end_bound_ms = 2000;

std::atomic<bool> warming{false};
// Set while the program holds ExifTool's start back (exiftool::hold_start).
std::atomic<bool> start_held{false};
std::atomic<int> next_response_id{0};
std::atomic<int> timeout_ms{60000};
std::atomic<int> stuck_timeout_ms{exiftool::default_timeout_while_stuck};
std::atomic<qint64> answer_limit_bytes{exiftool::default_answer_limit};
std::atomic<int> restart_pause_ms{exiftool::default_restart_pause};
std::atomic<int> restart_limit_count{exiftool::default_restart_limit};

QString default_program()
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1String("/exiftool");
    if (QFileInfo(beside).isFile())
        return beside;
    // Only absolute PATH entries: an empty or relative one would mean the
    // current folder.
    QStringList folders;
    const QString path = QString::fromLocal8Bit(qgetenv("PATH"));
    for (const QString& folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    {
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("exiftool"), folders);
    return found.isEmpty() ? beside : found;
}

}  // namespace

std::atomic<bool>& exiftool_warming_flag()
{
    return warming;
}

bool exiftool::warming_up()
{
    if (warming.load())
        return true;
    if (!start_held.load())
        return false;
    std::lock_guard<std::mutex> lock(driver_mutex);
    return worker == nullptr;
}

void exiftool::hold_start(bool held)
{
    start_held = held;
}

int exiftool_next_response_id()
{
    return next_response_id.fetch_add(1);
}

void exiftool::warm_writer()
{
    exiftool_worker_init();
    std::lock_guard<std::mutex> lock(driver_mutex);
    if (worker)
        QMetaObject::invokeMethod(worker, [target = worker] { target->warm_writer(); }, Qt::QueuedConnection);
}

namespace
{
// A command after the application's quit (a brush file saved by the main
// window's destructor) starts a new worker that no quit signal will stop.
void stop_at_exit()
{
    exiftool::shutdown(false);
}
}  // namespace

void exiftool_worker_init()
{
    std::lock_guard<std::mutex> lock(driver_mutex);
    if (worker)
        return;

    worker_thread = new QThread;
    worker_thread->setObjectName(QStringLiteral("Exiftol IO Worker"));
    worker_thread->start(QThread::InheritPriority);

    worker = new exiftool_worker(configured_program.isEmpty() ? default_program() : configured_program);
    warming = true;
    worker->moveToThread(worker_thread);

    // The caller does not wait for the process to start: the requests that
    // follow are queued behind the start on the worker's thread.
    exiftool_worker* starting = worker;
    if (!QMetaObject::invokeMethod(
            worker,
            [starting] {
                const bool started = starting->start();
                if (!started)
                    warming = false;
                // Said on the application's thread: a start made before the
                // application log exists is reported through it all the same.
                const auto report = [started] {
                    qInfo("%s: Worker started: %s", "void zev::exiftool_worker_init()", started ? "Ok" : "Failed");
                };
                if (QCoreApplication* application = QCoreApplication::instance())
                    QMetaObject::invokeMethod(application, report, Qt::QueuedConnection);
                else
                    report();
            },
            Qt::QueuedConnection))
        qWarning("Failed to call start method on exiftool worker");

    if (QCoreApplication* application = QCoreApplication::instance())
    {
        QObject::connect(
            application, &QCoreApplication::aboutToQuit, worker_thread, [] { exiftool::shutdown(true); },
            Qt::DirectConnection);
        if (!post_routine_added)
        {
            qAddPostRoutine(stop_at_exit);
            post_routine_added = true;
        }
    }
}

std::shared_ptr<exif_response> exiftool::start_task(const QByteArray& command, exiftool_load load)
{
    auto response = std::make_shared<exif_response>(exiftool_next_response_id());
    std::lock_guard<std::mutex> lock(driver_mutex);
    const bool handed_over = worker && QMetaObject::invokeMethod(
                                           worker, [target = worker, response, command, load] {
                                               target->add_task(response, command, load);
                                           },
                                           Qt::BlockingQueuedConnection);
    if (!handed_over)
    {
        qWarning("%s: Failed to invoke add_task method in exiftool worker.",
                 "static zev::exif_response* zev::exiftool::start_task(const QByteArray&)");
        response->set_error(exif_error::refused);
    }
    return response;
}

uint64_t exiftool::memory_bound(uint64_t held, uint64_t command_bytes, const exiftool_load& load)
{
    const uint64_t base = load.writes ? memory_writing_base : memory_reading_base;
    uint64_t grown = 0;
    uint64_t files = 0;
    uint64_t bound = 0;
    if (__builtin_add_overflow(held, memory_headroom, &grown) ||
        __builtin_add_overflow(load.writes ? load.file_bytes : std::min(load.file_bytes, memory_read_file_bytes),
                               command_bytes, &files) ||
        __builtin_mul_overflow(files, memory_per_file_byte, &files) ||
        __builtin_add_overflow(std::max(base, grown), files, &bound))
        return std::numeric_limits<uint64_t>::max();
    return bound;
}

void exiftool::abandon(const std::shared_ptr<exif_response>& response)
{
    std::lock_guard<std::mutex> lock(driver_mutex);
    if (worker)
        QMetaObject::invokeMethod(
            worker, [target = worker, response] { target->abandon(response); }, Qt::QueuedConnection);
}

void exiftool::shutdown(bool later)
{
    Q_UNUSED(later);  // the worker always goes with its thread's end, the thread object at once
    std::lock_guard<std::mutex> lock(driver_mutex);
    if (!worker_thread)
        return;

    // The worker ends ExifTool (asking, then terminating, then killing) in
    // a bounded time of its own; it is waited for a little longer than that,
    // never without bound: a worker held elsewhere does not hold the quit.
    struct ending
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool stopped = false;
    };
    const auto state = std::make_shared<ending>();
    exiftool_worker* const ended = worker;
    const bool asked = QMetaObject::invokeMethod(
        worker,
        [ended, state] {
            const bool stopped = ended->shutdown();
            std::lock_guard<std::mutex> done_lock(state->mutex);
            state->stopped = stopped;
            state->done = true;
            state->changed.notify_all();
        },
        Qt::QueuedConnection);
    bool stopped = false;
    if (!asked)
        qWarning("Failed to call shutdown method on exiftool worker");
    else
    {
        std::unique_lock<std::mutex> done_lock(state->mutex);
        state->changed.wait_for(done_lock, std::chrono::milliseconds(worker_shutdown_bound_ms),
                                [&state] { return state->done; });
        stopped = state->stopped;
    }
    qInfo("%s: Worker shutdown: %s", "static void zev::exiftool::shutdown(bool)", stopped ? "Ok" : "Failed");

    // Deleted on its own thread as the thread's loop ends, together with its
    // process; commands still queued fail there.
    worker->deleteLater();
    worker = nullptr;
    warming = false;
    worker_thread->quit();
    if (worker_thread->wait(worker_thread_end_bound_ms))
        delete worker_thread;
    else
        // Destroying a thread that still runs aborts the program: one that
        // did not end in time is left running, on purpose, and ends with
        // the program.
        qWarning("%s: The ExifTool worker did not end in time; it is left to end with the program.",
                 "static void zev::exiftool::shutdown(bool)");
    worker_thread = nullptr;
}

void exiftool::verbose(bool on)
{
    std::lock_guard<std::mutex> lock(driver_mutex);
    if (worker)
        worker->verbose_on = on;
}

void exiftool::set_command_timeout(int ms)
{
    timeout_ms = ms;
}

int exiftool::command_timeout()
{
    return timeout_ms;
}

void exiftool::set_timeout_while_stuck(int ms)
{
    stuck_timeout_ms = ms;
}

int exiftool::timeout_while_stuck()
{
    return stuck_timeout_ms;
}

void exiftool::set_answer_limit(qint64 bytes)
{
    answer_limit_bytes = bytes;
}

qint64 exiftool::answer_limit()
{
    return answer_limit_bytes;
}

void exiftool::set_restart_pause(int ms)
{
    restart_pause_ms = ms;
}

int exiftool::restart_pause()
{
    return restart_pause_ms;
}

void exiftool::set_restart_limit(int count)
{
    restart_limit_count = count;
}

int exiftool::restart_limit()
{
    return restart_limit_count;
}

void exiftool::set_program(const QString& path)
{
    std::lock_guard<std::mutex> lock(driver_mutex);
    configured_program = path;
}

QString exiftool::program()
{
    std::lock_guard<std::mutex> lock(driver_mutex);
    return configured_program.isEmpty() ? default_program() : configured_program;
}
}  // namespace zev
