// Owns the ExifTool process on its own thread and runs queued commands one
// at a time, each closed by its numbered end marker. Private to the driver:
// callers use zev::exiftool.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <utility>

#include <QByteArray>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include "toolkit/core/child_process.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/metadata/exif_response.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/metadata/exiftool_output.h"

namespace zev
{
// Set while the worker's first ExifTool loads (exiftool::warming_up); the
// worker clears it at the first answer or when the start failed.
std::atomic<bool>& exiftool_warming_flag();
// The number of the next command; each command takes its own.
int exiftool_next_response_id();

class exiftool_worker : public QObject
{
    Q_OBJECT

public:
    explicit exiftool_worker(const QString& program);
    ~exiftool_worker() override;

    bool write(const QByteArray& bytes);

    std::atomic<bool> verbose_on{false};

public slots:
    bool start();
    bool shutdown();
    void add_task(std::shared_ptr<zev::exif_response> response, QByteArray data,
                  zev::exiftool_load load = {});
    // Drops the command; when it is in flight, ends ExifTool and starts a fresh one.
    void abandon(const std::shared_ptr<zev::exif_response>& response);
    // Asks for one write of tags into a scratch file, made as soon as
    // ExifTool has answered once and no command waits (zev::exiftool::warm_writer).
    void warm_writer();

private slots:
    void read_output();
    void execute_task();

private:
    void make_process();
    // Kills ExifTool, waiting a moment for its end; one the kernel holds (a
    // close that a share does not answer) is left to end on its own, and a
    // new process object serves the next start.
    void end_child_now();
    // A command whose ExifTool was stopped in it is given to a fresh one,
    // once.
    void serve_elsewhere_when_stopped();
    void fail_all(exif_error error);
    // Kills ExifTool at once, fails the command in flight (if any) with the
    // error and starts a fresh ExifTool for the commands behind it.
    void restart_after_failure(exif_error error);
    // Starts ExifTool again, paced as exiftool::restart_pause says: true when
    // it runs now; false when its start waits for the pause (the commands
    // wait with it), failed, or was given up on.
    bool restart();
    // After a command's own failure: starts a fresh ExifTool at once, its
    // first command one of no file (check), whose answer shows it healthy.
    void start_checked();
    void check_not_answered();
    // The pause's end: the start that waited for it.
    void start_after_pause();
    void give_up();
    // Logs how many stray lines were counted but not logged, if any.
    void log_stray_summary();
    // Hands over the write warm_writer asked for, when its time has come.
    void warm_when_idle();
    // Logs an excerpt of ExifTool's error output and ends a command whose
    // error output grows past the answer limit, as its output would.
    void read_error_output();
    void take_error_output(const QByteArray& bytes);
    // Bounds ExifTool's address space for the command (exiftool::memory_bound)
    // before it is written.
    void bound_memory(const QByteArray& command, const exiftool_load& load);

    child_process* process;
    QString program_path;
    static constexpr int kill_wait_ms = 250;
    bool busy = false;
    // Set when even a kill did not end ExifTool (held in the kernel by a
    // drive that stopped answering): it is not waited for again.
    bool gave_up_on_child = false;
    // Set while the worker kills ExifTool itself: its end fails nothing more.
    bool ending_child = false;
    struct task
    {
        std::shared_ptr<exif_response> response;
        QByteArray command;
        exiftool_load load;
    };
    std::deque<task> tasks;
    QByteArray ready_marker;
    exiftool_output_buffer output_buffer;
    // Error output since the command in flight was written.
    qint64 error_bytes = 0;
    // Whether that error output told that perl ran out of memory, and its
    // last bytes (the line may come in two reads), a line's start before the
    // first.
    bool said_out_of_memory = false;
    QByteArray error_tail;
    // The address-space bound ExifTool runs under; 0 while none is set.
    uint64_t bound_in_force = 0;
    // Set while the worker stops ExifTool for good: its end starts no other.
    bool stopping = false;
    // Restarts since ExifTool last answered.
    int restarts_without_answer = 0;
    QTimer* restart_timer;
    // The command of no file a fresh ExifTool answers first after a
    // command of the caller's failed, and how long it is waited for: at
    // least check_floor_ms, as the interpreter loads on a busy machine.
    std::shared_ptr<exif_response> check;
    QTimer* check_deadline;
    static constexpr int check_floor_ms = 10000;
    // While a command is in flight: whether ExifTool was stopped in it.
    QTimer* stopped_watch;
    static constexpr int stopped_look_ms = 100;
    // The command whose ExifTool was found stopped, given to a fresh one.
    std::shared_ptr<exif_response> stopped_in;
    // Whether the last start could not even start the program.
    bool last_start_failed = false;
    // Set once the restarts reached their limit: no ExifTool starts again.
    bool gave_up = false;
    // Output while no command is in flight, line by line.
    refused_lines stray_lines{QStringLiteral("lines of output while no command was in flight")};
    // Whether ExifTool answered a command since the worker was made.
    bool answered = false;
    bool warm_wanted = false;
    // The scratch file's folder, while the write into it waits or runs.
    std::unique_ptr<QTemporaryDir> warm_folder;
};
}  // namespace zev
