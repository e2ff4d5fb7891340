#include "toolkit/metadata/exiftool_worker.h"

#include "toolkit/metadata/exiftool.h"
#include "toolkit/metadata/exiftool_arguments.h"

#include "toolkit/core/address_sanitizer.h"
#include "toolkit/core/cgroup_memory.h"
#include "toolkit/core/child_process.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/process_state.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>

#include <sys/resource.h>
#include <unistd.h>

namespace zev
{
namespace
{
// The address space the process maps now (its VmSize); 0 when unread.
uint64_t address_space_held(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/statm", static_cast<long long>(pid));
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr)
        return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(file, "%llu", &pages) == 1;
    std::fclose(file);
    return read ? uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

// The line perl ends with when an allocation fails ("Out of memory!", or
// with the request's size), as it begins: a file name that holds the words
// in an error of ExifTool's is no such line.
constexpr char out_of_memory[] = "\nOut of memory";
}  // namespace

exiftool_worker::exiftool_worker(const QString& program)
    : process(nullptr), program_path(program), restart_timer(new QTimer(this)), check_deadline(new QTimer(this)),
      stopped_watch(new QTimer(this))
{
    // A command in flight looks now and then whether ExifTool was stopped
    // in it: a stopped one would hold it for its whole time-out.
    stopped_watch->setInterval(stopped_look_ms);
    connect(stopped_watch, &QTimer::timeout, this, &exiftool_worker::serve_elsewhere_when_stopped);
    check_deadline->setSingleShot(true);
    connect(check_deadline, &QTimer::timeout, this, &exiftool_worker::check_not_answered);
    restart_timer->setSingleShot(true);
    restart_timer->setTimerType(Qt::PreciseTimer);
    connect(restart_timer, &QTimer::timeout, this, &exiftool_worker::start_after_pause);

    qRegisterMetaType<zev::exif_response*>("zev::exif_response*");
    qRegisterMetaType<zev::exif_error>("zev::exif_error");

    if (program.isEmpty() || !QFileInfo(program).isFile())
        qCritical("exiftool: Executable '%s' does not exist...", program.toUtf8().constData());
    make_process();
}

void exiftool_worker::make_process()
{
    // Started through the helper program, which makes it end with this
    // program before it becomes ExifTool: no copy of the program is made on
    // the way, and none is left waiting for a program that is gone.
    process = new child_process(this);
    connect(process, &child_process::output_ready, this, &exiftool_worker::read_output);

    process->set_program(program_path);
    process->set_arguments({"-stay_open", "1", "-@", "-", "-common_args", "-charset", "filename=utf8", "-args",
                           "-sort", "-fast", "-userParam",
                           QStringLiteral("processOwner=%1").arg(QCoreApplication::applicationName())});

    connect(process, &child_process::error_ready, this, &exiftool_worker::read_error_output);
    connect(process, &child_process::finished, this,
            [this](int code, bool crashed) {
                if (verbose_on)
                    qDebug("exiftool process changed state to %d.", 0);
                if (ending_child)
                    return;
                // Whatever ExifTool said before it ended still belongs to the command in flight.
                read_output();
                const QByteArray last_errors = process->read_all_error();
                if (verbose_on)
                {
                    qDebug("exiftool process finshed with code %d (%d).", code, crashed ? 1 : 0);
                    qDebug("In stdout: '%s'.", output_buffer.bytes().trimmed().constData());
                    qDebug("In stderr: '%s'.", qUtf8Printable(log_excerpt(last_errors.trimmed())));
                }
                take_error_output(last_errors);
                // Ended for its error output's size: a fresh one runs already.
                if (process->running())
                    return;
                if (busy && said_out_of_memory && !stopping && !tasks.empty())
                {
                    // The command's files took more than the bound gives:
                    // its failure, not ExifTool's. The commands behind it
                    // (the next photo's) are served by a fresh one at once.
                    qWarning("%s: ExifTool passed its memory bound of %llu MB in command %d and ended; a fresh one "
                             "serves the commands behind it.",
                             "void zev::exiftool_worker::make_process()",
                             static_cast<unsigned long long>(bound_in_force >> 20), tasks.front().response->id());
                    restart_after_failure(exif_error::memory_bound);
                    return;
                }
                fail_all(exif_error::process_ended);
            });
}

void exiftool_worker::end_child_now()
{
    if (!process->running())
        return;
    ending_child = true;
    process->kill();
    if (!process->wait_for_finished(kill_wait_ms))
    {
        // Held in the kernel (a close a share does not answer): it ends
        // when the share lets it go, reaped beside, and nothing waits for
        // it. A fresh ExifTool serves meanwhile.
        qWarning("%s: ExifTool %lld did not end when killed; it is left to end on its own.",
                 "void zev::exiftool_worker::end_child_now()", static_cast<long long>(process->process_id()));
        delete process;
        make_process();
    }
    ending_child = false;
}

exiftool_worker::~exiftool_worker()
{
    if (process->running() && !gave_up_on_child)
        shutdown();
    if (process->running())
    {
        // The child, killed already, is left to the system: its process
        // object reaps it beside, holding neither this thread nor the
        // program's end.
        ending_child = true;
        delete process;
        process = nullptr;
        qWarning("%s: ExifTool did not end even when killed; it is left to the system.",
                 "zev::exiftool_worker::~exiftool_worker()");
    }
    fail_all(exif_error::process_ended);
}

bool exiftool_worker::start()
{
    output_buffer.clear();
    last_start_failed = !process->start();
    if (!last_start_failed)
    {
        if (verbose_on)
            qDebug("exiftool process changed state to %d.", 2);
        end_first_when_memory_runs_out(long(process->process_id()));
        // Bounded from its start as a command of no file is. A perl that
        // crashes at its bound (a stack that cannot grow) leaves no core of
        // its memory behind.
        bound_in_force = 0;
        const rlimit no_core{0, 0};
        ::prlimit(pid_t(process->process_id()), RLIMIT_CORE, &no_core, nullptr);
        bound_memory(QByteArray(), {});
        return true;
    }
    qWarning("%s: Could not start exiftool: %s (%d).", "bool zev::exiftool_worker::start()",
             process->error_string().toUtf8().constData(), 0);
    return false;
}

bool exiftool_worker::shutdown()
{
    stopping = true;
    const int passes = busy ? 5 : 25;
    const int pass_ms = busy ? 1000 : 200;
    const char* signature = "bool zev::exiftool_worker::shutdown()";
    int pass = 0;
    while (process->running() && pass < passes)
    {
        if (!write(QByteArray("-stay_open\n0\n")))
            qDebug("%s: Failed to write close command.", signature);
        if (process->wait_for_finished(pass_ms))
        {
            qDebug("%s: Process finished on iteration %d", signature, pass);
            continue;
        }
        if (pass < passes - 1)
        {
            qDebug("%s: Sending termination signal to process.", signature);
            process->terminate();
        }
        else
        {
            qDebug("%s: Sending kill signal to process.", signature);
            process->kill();
            process->wait_for_finished(pass_ms);
        }
        ++pass;
    }
    qDebug("%s: Did %d iterations, state: %d", signature, pass, process->running() ? 2 : 0);
    gave_up_on_child = process->running();
    return !gave_up_on_child;
}

void exiftool_worker::add_task(std::shared_ptr<exif_response> response, QByteArray data, exiftool_load load)
{
    tasks.push_back({std::move(response), std::move(data), load});
    execute_task();
}

void exiftool_worker::warm_writer()
{
    warm_wanted = true;
    warm_when_idle();
}

void exiftool_worker::warm_when_idle()
{
    if (!warm_wanted || !answered || busy || !tasks.empty() || !process->running())
        return;
    warm_wanted = false;
    warm_folder = std::make_unique<QTemporaryDir>();
    const QString scratch = warm_folder->filePath(QStringLiteral("scratch.png"));
    QImage pixels(8, 8, QImage::Format_Grayscale8);
    pixels.fill(128);
    if (!warm_folder->isValid() || !pixels.save(scratch, "PNG"))
    {
        warm_folder.reset();
        return;
    }
    // As a side file's write: a new file of the tagged bytes, its tags in
    // EXIF and XMP.
    exiftool_arguments arguments;
    arguments.add_option("-o");
    arguments.add_file(warm_folder->filePath(QStringLiteral("tagged.png")));
    arguments.add_option("-m");
    arguments.add_assignment(QStringLiteral("Description"), QStringLiteral("0"));
    arguments.add_assignment(QStringLiteral("Orientation#"), QStringLiteral("1"));
    arguments.add_assignment(QStringLiteral("ExifImageWidth"), QStringLiteral("8"));
    arguments.add_assignment(QStringLiteral("ExifImageHeight"), QStringLiteral("8"));
    arguments.add_assignment(QStringLiteral("DerivedFromDocumentID"), QStringLiteral("0"));
    if (!arguments.add_file(scratch))
    {
        warm_folder.reset();
        return;
    }
    const auto response = std::make_shared<exif_response>(exiftool_next_response_id());
    connect(response.get(), &exif_response::finished, this, [this] { warm_folder.reset(); });
    add_task(response, arguments.command(), {0, true});
}

void exiftool_worker::abandon(const std::shared_ptr<exif_response>& response)
{
    const auto entry = std::find_if(tasks.begin(), tasks.end(),
                                    [&response](const task& queued) { return queued.response == response; });
    // Answered or failed meanwhile.
    if (entry == tasks.end())
        return;
    response->cancel();
    if (!busy || entry != tasks.begin())
    {
        tasks.erase(entry);
        return;
    }
    qWarning("%s: ExifTool is stuck on command %d; ending it and starting a fresh one.",
             "void zev::exiftool_worker::abandon(const std::shared_ptr<zev::exif_response>&)", response->id());
    restart_after_failure(exif_error::timeout);
}

void exiftool_worker::restart_after_failure(exif_error error)
{
    std::shared_ptr<exif_response> failed;
    if (busy && !tasks.empty())
    {
        failed = std::move(tasks.front().response);
        tasks.pop_front();
    }
    // A command of the caller's (a file that stalls, or floods the answer)
    // failed, not ExifTool: a fresh one starts at once and proves itself
    // on a command of no file. The check failing, or ExifTool failing with
    // no command of the caller's, counts against ExifTool.
    const bool commands_own = failed && failed != check;
    if (failed && failed == check)
        check.reset();
    check_deadline->stop();
    busy = false;
    end_child_now();
    output_buffer.clear();
    ready_marker.clear();
    log_stray_summary();
    if (failed)
        failed->set_error(error);
    if (commands_own)
        start_checked();
    else
        restart();
    execute_task();
}

void exiftool_worker::start_checked()
{
    if (gave_up || restart_timer->isActive() || !start())
        return;
    check = std::make_shared<exif_response>(exiftool_next_response_id());
    tasks.push_front({check, QByteArray("-ver\n"), {}});
    check_deadline->start(std::max(exiftool::command_timeout(), check_floor_ms));
}

void exiftool_worker::check_not_answered()
{
    if (!check || !busy || tasks.empty() || tasks.front().response != check)
        return;
    qWarning("%s: A fresh ExifTool did not answer a command of no file within %d ms.",
             "void zev::exiftool_worker::check_not_answered()", check_deadline->interval());
    restart_after_failure(exif_error::timeout);
}

namespace
{
// The pause before a restart when count restarts came before it since the
// last answer: none for the first, then the base pause, doubled each time.
int pause_before_restart(int count)
{
    constexpr qint64 longest_ms = 60000;
    if (count <= 0)
        return 0;
    qint64 pause = std::max(0, exiftool::restart_pause());
    for (int step = 1; step < count && pause < longest_ms; ++step)
        pause *= 2;
    return int(std::min(pause, longest_ms));
}
}  // namespace

bool exiftool_worker::restart()
{
    if (gave_up || restart_timer->isActive())
        return false;
    if (restarts_without_answer >= exiftool::restart_limit())
    {
        give_up();
        return false;
    }
    // A program that could not even be started cost nothing to try: only
    // the limit holds for it, so that commands fail at once meanwhile.
    const int pause = last_start_failed ? 0 : pause_before_restart(restarts_without_answer);
    ++restarts_without_answer;
    if (pause <= 0)
        return start();
    qDebug("%s: Starting ExifTool again in %d ms (restart %d in a row).", "bool zev::exiftool_worker::restart()", pause,
           restarts_without_answer);
    // Reads meanwhile wait only briefly, as with an ExifTool that hangs.
    exiftool::set_stuck(true);
    restart_timer->start(pause);
    return false;
}

void exiftool_worker::start_after_pause()
{
    if (process->running())
        return;
    if (start())
        execute_task();
    else
        fail_all(exif_error::process_not_running);
}

void exiftool_worker::give_up()
{
    gave_up = true;
    qWarning("%s: ExifTool failed %d times in a row since it last answered; giving up on it. Metadata commands fail "
             "until the program is started again.",
             "void zev::exiftool_worker::give_up()", restarts_without_answer + 1);
    fail_all(exif_error::restarts_exhausted);
}

void exiftool_worker::log_stray_summary()
{
    const QString summary = stray_lines.take_summary();
    if (!summary.isEmpty())
        qCritical("%s: %s", "void zev::exiftool_worker::read_output()", qUtf8Printable(summary));
}

void exiftool_worker::execute_task()
{
    while (!busy && !tasks.empty())
    {
        // After ExifTool ended (or never started), the next command gets a
        // fresh start, paced when starts keep failing; when that fails it
        // fails at once instead of waiting out its time-out.
        if (!process->running() && !restart())
        {
            // The queued commands wait for the pause's end; giving up failed them all.
            if (restart_timer->isActive() || tasks.empty())
                return;
            const auto response = std::move(tasks.front().response);
            tasks.pop_front();
            response->set_error(gave_up ? exif_error::restarts_exhausted : exif_error::process_not_running);
            continue;
        }
        // A kept ExifTool is only a saving: one that is stopped would hold
        // the command for its whole time-out. It is ended, and a fresh one
        // serves. (One that ended is told by its end.)
        if (process->running() && process_stopped(pid_t(process->process_id())))
        {
            qWarning("%s: ExifTool %lld does not answer (stopped); a fresh one serves.",
                     "void zev::exiftool_worker::execute_task()", static_cast<long long>(process->process_id()));
            end_child_now();
            output_buffer.clear();
            ready_marker.clear();
            if (!start())
                continue;
        }
        log_stray_summary();
        const task& next = tasks.front();
        const QByteArray id = QByteArray::number(next.response->id());
        ready_marker = "{ready" + id + "}";
        busy = true;
        error_bytes = 0;
        said_out_of_memory = false;
        error_tail = "\n";
        bound_memory(next.command, next.load);
        if (!write(next.command + "\n-execute" + id + "\n"))
        {
            busy = false;
            const auto failed = std::move(tasks.front().response);
            tasks.pop_front();
            failed->set_error(exif_error::process_not_running);
        }
        else if (!stopped_watch->isActive())
            stopped_watch->start();
    }
}

void exiftool_worker::serve_elsewhere_when_stopped()
{
    if (!busy || tasks.empty() || !process->running())
    {
        stopped_watch->stop();
        return;
    }
    if (!process_stopped(pid_t(process->process_id())))
        return;
    const std::shared_ptr<exif_response> in_flight = tasks.front().response;
    const char* signature = "void zev::exiftool_worker::serve_elsewhere_when_stopped()";
    // Once only: a command whose ExifTool is stopped again fails as one
    // that is not answered.
    if (in_flight == stopped_in)
    {
        qWarning("%s: ExifTool %lld was stopped in command %d again; the command fails.", signature,
                 static_cast<long long>(process->process_id()), in_flight->id());
        restart_after_failure(exif_error::timeout);
        return;
    }
    qWarning("%s: ExifTool %lld was stopped in command %d; a fresh one serves the command.", signature,
             static_cast<long long>(process->process_id()), in_flight->id());
    stopped_in = in_flight;
    busy = false;
    end_child_now();
    output_buffer.clear();
    ready_marker.clear();
    execute_task();
}

void exiftool_worker::bound_memory(const QByteArray& command, const exiftool_load& load)
{
    // A sanitized build starts ExifTool through a sanitized helper, which
    // maps its shadow memory before it becomes ExifTool.
    if (address_sanitizer || !process->running())
        return;
    const pid_t pid = pid_t(process->process_id());
    uint64_t bound = exiftool::memory_bound(address_space_held(pid), uint64_t(command.size()), load);
    // Never more than this process may have: the kernel lets no child
    // above it, and a user's "ulimit -v" bounds ExifTool too.
    rlimit own{};
    if (::getrlimit(RLIMIT_AS, &own) == 0 && own.rlim_cur != RLIM_INFINITY)
        bound = std::min<uint64_t>(bound, own.rlim_cur);
    rlimit now{};
    if (bound == bound_in_force || ::prlimit(pid, RLIMIT_AS, nullptr, &now) != 0)
        return;
    // Only the soft limit moves: the hard one stays where it was, so that
    // the next command may be given more.
    rlimit bounded = now;
    bounded.rlim_cur = now.rlim_max == RLIM_INFINITY ? rlim_t(bound) : std::min<rlim_t>(rlim_t(bound), now.rlim_max);
    if (::prlimit(pid, RLIMIT_AS, &bounded, nullptr) == 0)
    {
        bound_in_force = bounded.rlim_cur;
        return;
    }
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        qWarning("%s: ExifTool's memory cannot be bounded here: %s.",
                 "void zev::exiftool_worker::bound_memory(const QByteArray&, const zev::exiftool_load&)",
                 std::strerror(errno));
}

bool exiftool_worker::write(const QByteArray& bytes)
{
    const char* signature = "bool zev::exiftool_worker::write(const QString&)";
    if (!process->running())
    {
        qWarning("%s: Not writing: Process is not running.", signature);
        return false;
    }
    if (verbose_on)
        qDebug("%s: Writing '%s' to process.", signature, bytes.constData());
    // Queued whole: what the pipe does not take at once goes as ExifTool reads.
    if (!process->write(bytes))
    {
        qCritical("%s: Couldn't write all data. Wrote %d/%d bytes after %d attempts.", signature, 0,
                  int(bytes.size()), 1);
        return false;
    }
    return true;
}

void exiftool_worker::read_output()
{
    const QByteArray bytes = process->read_all_output();
    // What a child being killed still said belongs to no command.
    if (ending_child || bytes.isEmpty())
        return;
    output_buffer.append(bytes);
    if (!busy || tasks.empty())
    {
        // Kept: it ends up at the front of the next command's output. Only
        // the first few lines are logged, the rest counted: a chattering
        // ExifTool must not fill the log. Each line logged in full gets its
        // own log line, however many lines this read brought together.
        const int lines = std::max(1, int(bytes.count('\n')));
        int logged = 0;
        for (int line = 0; line < lines; ++line)
            logged += stray_lines.note() ? 1 : 0;
        for (int line = 0; line < logged; ++line)
            qCritical("%s: Got expected output marker but the command queue is empty?",
                      "void zev::exiftool_worker::read_output()");
        if (logged == 0 && stray_lines.summary_due())
            log_stray_summary();
    }
    while (busy && !tasks.empty())
    {
        std::optional<QByteArray> answer = output_buffer.take_answer(ready_marker);
        if (!answer)
            break;
        const auto response = std::move(tasks.front().response);
        tasks.pop_front();
        busy = false;
        if (response == check)
        {
            check.reset();
            check_deadline->stop();
        }
        restarts_without_answer = 0;
        answered = true;
        exiftool_warming_flag() = false;
        response->set_ready(*answer);
        execute_task();
    }
    warm_when_idle();
    // Checked after the complete answers are out: what is left belongs to
    // one command (or to none yet).
    const qint64 limit = exiftool::answer_limit();
    if (output_buffer.bytes().size() > limit)
    {
        qWarning("%s: ExifTool wrote more than %lld bytes for one command; ending it and starting a fresh one.",
                 "void zev::exiftool_worker::read_output()", static_cast<long long>(limit));
        restart_after_failure(exif_error::answer_too_large);
    }
}

void exiftool_worker::read_error_output()
{
    take_error_output(process->read_all_error());
}

void exiftool_worker::take_error_output(const QByteArray& bytes)
{
    if (ending_child || bytes.isEmpty())
        return;
    if (busy && !said_out_of_memory)
    {
        error_tail.append(bytes);
        said_out_of_memory = error_tail.contains(out_of_memory);
        error_tail = error_tail.right(int(sizeof out_of_memory));
    }
    // Only the start of each command's error output reaches the log.
    if (error_bytes < log_excerpt_bytes)
        qDebug("exiftool cerr: '%s'", qUtf8Printable(log_excerpt(bytes.trimmed(), int(log_excerpt_bytes - error_bytes))));
    error_bytes += bytes.size();
    const qint64 limit = exiftool::answer_limit();
    if (busy && error_bytes > limit)
    {
        qWarning("%s: ExifTool wrote more than %lld bytes of error output for one command; ending it and starting a "
                 "fresh one.",
                 "void zev::exiftool_worker::read_error_output()", static_cast<long long>(limit));
        restart_after_failure(exif_error::answer_too_large);
    }
}

void exiftool_worker::fail_all(exif_error error)
{
    busy = false;
    check.reset();
    check_deadline->stop();
    ready_marker.clear();
    output_buffer.clear();
    // Taken out first: a receiver of the signals may hand over a new command.
    auto failed = std::move(tasks);
    tasks.clear();
    for (auto& queued : failed)
        queued.response->set_error(error);
}
}  // namespace zev
