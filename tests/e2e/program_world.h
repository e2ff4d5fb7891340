// The whole program as the partner and a user meet it: a world of its own per
// run (home and configuration folders, the stand-in service on free ports,
// the real `veltrim` binary in remote mode on an endpoint of its own), the
// partner's client on the channel, photos made here, an X server of its own
// and xdotool. Used by the end-to-end tests and the folder-run benchmark.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

#include "tests/support/standin_service.h"
#include "wire_fixture.h"

namespace e2e
{
// A coloured object (a red rounded body with a dark blue window) on a plain
// light grey background, saved as a JPEG of the given size.
bool write_test_photo(const QString& path, QSize size = QSize(640, 480));

// Runs a program to its end (bounded); its standard output, or nothing when it
// failed to start, timed out or ended with a non-zero code.
std::optional<QByteArray> run_tool(const QString& program, const QStringList& arguments, int timeout_ms = 60000);

// Paces a bounded retry of a check through the event loop, never by sleeping.
void pause_in_event_loop(int ms);

// Runs the event loop until the condition holds, looking every 10 ms (no busy
// loop); false when it still does not hold after the time-out.
bool wait_until(const std::function<bool()>& condition, int timeout_ms);

// xdotool on the given X display.
std::optional<QByteArray> xdotool(const QString& display, const QStringList& arguments);
// A program of the X server's tools on the given display, run to its end
// (bounded); its standard output, or nothing when it failed.
std::optional<QByteArray> run_on_display(const QString& display, const QString& program,
                                         const QStringList& arguments);

// A virtual X server of the test's own; it ends with the object.
class x_server
{
public:
    ~x_server();
    bool start();
    QString display() const { return name; }

private:
    QProcess process;
    QString name;
};

// The rectangle the shown window wrote for a named button into its button
// map ("name<TAB>x y w h" lines); nothing when the file or the line is missing.
std::optional<QRect> mapped_button(const QString& map_file, const QString& name);

// The ids of the running processes whose parent is `parent` and whose command
// line mentions `name`.
QList<qint64> child_processes(qint64 parent, const QString& name);
bool process_exists(qint64 pid);

// One test's world. Everything it started ends with it.
class program_world
{
public:
    program_world();
    ~program_world();

    QString root() const { return temporary.path(); }
    // A fresh folder under the world's root.
    QString make_folder(const QString& name) const;

    // The stand-in service on free ports, with the stand-in's own arguments
    // (an answer's delay, a fault); its networks and ports as it reported
    // them in its "listening" lines.
    bool start_service(const QStringList& arguments = {});
    QMap<QString, quint16> service_ports;

    // Values written to the program's settings store before it starts.
    void write_settings(const QVariantMap& values) const;

    // The program with "--enable-remote" on its own endpoint, talking to the
    // service through the configuration's "network_ports". `display` empty:
    // the offscreen platform; else that X display. `button_map`: the file the
    // shown window writes its button rectangles to (empty: none).
    bool start_program(const QString& display = QString(), const QString& button_map = QString());
    // The program's arguments (a test may name a photo instead, as a user
    // starting it from a shell does).
    QStringList program_arguments{QStringLiteral("--enable-remote")};
    // Whether start_program writes the configuration "veltrim.json" first
    // (a test that puts something else in its place turns it off).
    bool write_configuration = true;
    // Top-level keys written into that configuration besides "ml", and
    // variables added to the program's environment.
    QJsonObject extra_configuration;
    QProcessEnvironment extra_environment;
    // The program's configuration folder ("<root>/config/Kestrune").
    QString configuration_folder() const { return root() + QStringLiteral("/config/Kestrune"); }
    QProcess& program() { return *program_process; }
    // The program's standard output and error so far.
    QString program_output();

    // Connects the partner's client to the program's channel (bounded).
    bool connect_client();
    // Sends a command and waits for its reply, answering and recording the
    // program's own commands meanwhile. Nothing when no reply came in time.
    std::optional<QVariant> call(const QString& command, const QVariantMap& arguments, int timeout_ms = 120000);
    // The same in two steps, for a test that acts while the program works:
    // the command's id, then its reply (nothing when none came in time; a
    // later wait may still get it).
    qint32 send(const QString& command, const QVariantMap& arguments);
    // Sends the commands in one write, as a partner that queued them does;
    // their ids, in order.
    QList<qint32> send_together(const QList<QPair<QString, QVariantMap>>& commands);
    std::optional<QVariant> wait_for_reply(qint32 id, int timeout_ms);
    // Closes the partner's connection once what it wrote is on its way, as a
    // partner that sends its last commands and leaves.
    void hang_up();
    // Waits until the program has sent "ActionDone" with this "Name" more
    // often than `seen_before` times.
    bool wait_for_action_done(const QString& name, int seen_before, int timeout_ms = 120000);
    int action_done_count(const QString& name) const;

    // Waits for the program's end; its exit code, or nothing when it did not
    // end in time or crashed.
    std::optional<int> wait_for_exit(int timeout_ms = 60000);

    // A line for failure messages: the tail of the program's output.
    std::string output_tail(int lines = 60);

private:
    // Takes the frames that have arrived: replies are kept, the program's
    // own commands answered and recorded.
    void take_frames();

    QTemporaryDir temporary;
    std::unique_ptr<test_support::standin_process> service;
    std::unique_ptr<QProcess> program_process;
    QByteArray program_log;
    QString endpoint;
    QTcpSocket client;
    QByteArray client_buffer;
    qint32 next_id = 1;
    QList<wire::decoded_frame> replies;
    QList<QPair<QString, QVariant>> program_commands;
};

// Reads a tag of a file with exiftool's own reader ("-s3 -<tag>").
std::optional<QString> read_tag(const QString& file, const QString& tag);

}  // namespace e2e
