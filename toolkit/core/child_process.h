// A helper program run beside this one and talked to over its standard
// streams, as QProcess does, but started through the helper program's
// "exec" service (aside_child.h): posix_spawn, never a fork of this
// process, so that no copy of the window waits anywhere between fork and
// exec, and the helper makes the child end with this process
// (PR_SET_PDEATHSIG, then a check that this process is still its parent)
// before it becomes the program. The child holds only its three standard
// streams. Its events (output, its end) come on the thread of the object.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace zev
{
class child_process : public QObject
{
    Q_OBJECT

public:
    explicit child_process(QObject* parent = nullptr);
    // Kills a child still running; it is reaped beside when it does not end
    // at once (held in the kernel by a share that stopped answering).
    ~child_process() override;

    void set_program(const QString& program) { program_path = program; }
    void set_arguments(const QStringList& arguments) { argument_list = arguments; }

    // False (error_string() says why) when the program is no executable
    // file or could not be started.
    bool start();
    bool running() const { return pid > 0; }
    qint64 process_id() const { return pid; }
    QString error_string() const { return error_text; }

    // Queues the bytes for the child's standard input; false when it does
    // not run.
    bool write(const QByteArray& bytes);
    QByteArray read_all_output();
    QByteArray read_all_error();

    void kill();
    void terminate();
    // Waits up to ms for the child's end (finished is emitted before it
    // returns true). Its output is read and its input written meanwhile.
    bool wait_for_finished(int ms);

signals:
    void output_ready();
    void error_ready();
    void finished(int exit_code, bool crashed);

private:
    void read_pipe(int& descriptor, QSocketNotifier*& notifier, QByteArray& into, bool output);
    void flush_input();
    // What the pipe holds now and what came before it, taken.
    static QByteArray drain(int descriptor, QByteArray& bytes);
    void reap(bool block);
    void close_all();

    QString program_path;
    QStringList argument_list;
    QString error_text;
    pid_t pid = -1;
    int ended = -1;  // readable once the child ended (a pidfd)
    int input = -1;
    int output = -1;
    int errors = -1;
    QByteArray pending_input;
    QByteArray output_bytes;
    QByteArray error_bytes;
    QSocketNotifier* input_notifier = nullptr;
    QSocketNotifier* output_notifier = nullptr;
    QSocketNotifier* error_notifier = nullptr;
    QSocketNotifier* ended_notifier = nullptr;
};
}  // namespace zev
