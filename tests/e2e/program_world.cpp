/*
 * Runs the real program in a folder tree of its own and plays the partner that talks to it over a
 * local socket. The order is start_service, start_program, connect_client, then commands: the
 * service's ports go into the program's configuration, and the endpoint name chosen at the start
 * gives the port to connect to. Incoming bytes gather in client_buffer, and take_frames sorts them
 * into replies and program_commands, which the waiting methods search. Waiting is done in a nested
 * event loop, so sockets and processes are served meanwhile. The rest wraps command-line tools,
 * /proc and a virtual X display.
 */
#include "program_world.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

#include "toolkit/ipc/ipc_v2.h"
#include "wire_fixture.h"

namespace e2e
{
// Checks the condition at once, then every 10 ms until it holds or the time is up. The condition
// is evaluated again for the result, so it must still hold when called once more after its first
// success.
bool wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    if (condition())
        return true;
    const QDeadlineTimer deadline(timeout_ms);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (condition() || deadline.hasExpired())
            loop.quit();
    });
    tick.start(10);
    loop.exec();
    return condition();
}

// Unlike a plain sleep, this lets socket data and process output be handled during the pause.
void pause_in_event_loop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace
{

QByteArray encode_value(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return wire::bool_variant(value.toBool());
    case QMetaType::Int:
        return wire::int_variant(value.toInt());
    default:
        return wire::string_variant(value.toString());
    }
}

QByteArray encode_arguments(const QVariantMap& arguments)
{
    // A QVariantMap iterates by ascending key, so the entries go out sorted and not in the order
    // the test wrote them.
    QList<QPair<QString, QByteArray>> entries;
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        entries.append({it.key(), encode_value(it.value())});
    return wire::map_variant(entries);
}

}  // namespace

bool write_test_photo(const QString& path, QSize size)
{
    // All shapes are fractions of the size, so the car keeps its share of the picture: at 640x480
    // the body starts at (115.2, 201.6) and measures 409.6 by 124.8.
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(QColor(205, 205, 200));
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = size.width();
    const double h = size.height();
    // A red body with a cabin, two dark wheels and a blue window.
    painter.setBrush(QColor(200, 30, 35));
    painter.drawRoundedRect(QRectF(0.18 * w, 0.42 * h, 0.64 * w, 0.26 * h), 0.04 * w, 0.04 * w);
    painter.drawRoundedRect(QRectF(0.32 * w, 0.28 * h, 0.34 * w, 0.2 * h), 0.05 * w, 0.05 * w);
    painter.setBrush(QColor(25, 25, 30));
    painter.drawEllipse(QPointF(0.32 * w, 0.68 * h), 0.07 * w, 0.07 * w);
    painter.drawEllipse(QPointF(0.68 * w, 0.68 * h), 0.07 * w, 0.07 * w);
    painter.setBrush(QColor(40, 70, 160));
    painter.drawRoundedRect(QRectF(0.36 * w, 0.31 * h, 0.26 * w, 0.12 * h), 0.02 * w, 0.02 * w);
    painter.end();
    return photo.save(path, "JPEG", 95);
}

// Returns standard output only after a normal exit with code 0; a failed start, a timeout, a crash
// and another exit code all give nullopt. The timeout applies to the start and to the run
// separately.
std::optional<QByteArray> run_tool(const QString& program, const QStringList& arguments, int timeout_ms)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(timeout_ms))
        return std::nullopt;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        // The killed process is waited for, so that the QProcess is not destroyed while it still
        // runs.
        process.waitForFinished(5000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

std::optional<QString> read_tag(const QString& file, const QString& tag)
{
    // With -s3 exiftool prints the bare value without the tag's name.
    const auto output = run_tool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-") + tag, file});
    if (!output)
        return std::nullopt;
    return QString::fromUtf8(*output).trimmed();
}

// Finds direct children only, not grandchildren, and keeps those whose command line contains the
// name anywhere, arguments included.
QList<qint64> child_processes(qint64 parent, const QString& name)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // /proc also holds folders that are not processes, such as "sys".
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open; it is then passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": the command may hold spaces and brackets.
        const int close = text.lastIndexOf(')');
        // Splitting starts after the last bracket and its space: "12 (a b) S 7 ..." gives
        // fields[0] "S" and fields[1] "7", the parent's pid. Splitting the whole line would shift
        // the fields for a name with spaces.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (close < 0 || fields.size() < 2 || fields[1].toLongLong() != parent)
            continue;
        QFile command_line(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command_line.open(QIODevice::ReadOnly) && command_line.readAll().contains(name.toUtf8()))
            children.append(pid);
    }
    return children;
}

// False when the stat file cannot be opened or the state letter is Z. Text without a closing
// bracket counts as a process that exists.
bool process_exists(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie waiting for its new parent has ended all the same.
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

// Makes the folders that start_program later hands to the program as its home and XDG directories,
// so it does not use those of the person running the tests.
program_world::program_world()
{
    for (const char* folder : {"home", "config/Kestrune", "cache", "data", "runtime"})
        QDir(root()).mkpath(QString::fromLatin1(folder));
    // The XDG standard wants the runtime directory open to its owner alone.
    QFile::setPermissions(root() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A program still running is killed, not asked to quit. The wait happens here, while the members
// still exist, because the readyRead handler appends to program_log.
program_world::~program_world()
{
    client.abort();
    if (program_process != nullptr && program_process->state() != QProcess::NotRunning) {
        program_process->kill();
        program_process->waitForFinished(10000);
    }
}

QString program_world::make_folder(const QString& name) const
{
    // An existing folder is no error for mkpath, so asking for the same name again returns the
    // same path with its contents kept.
    const QString path = root() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

void program_world::write_settings(const QVariantMap& values) const
{
    // The path lies under the XDG_CONFIG_HOME given to the program. The values reach the disk at
    // the latest when store is destroyed at the end of this function.
    QSettings store(root() + QStringLiteral("/config/Kestrune/Veltrim.conf"), QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
        store.setValue(it.key(), it.value());
}

// Must come before start_program, which copies service_ports into the configuration.
bool program_world::start_service(const QStringList& arguments)
{
    service = std::make_unique<test_support::standin_process>(
        QStringList{QStringLiteral("CarSegNet"), QStringLiteral("CarShadowGenNet")}, arguments);
    if (!service->started())
        return false;
    // Ports of an earlier service are dropped, so the program cannot be pointed at one that is
    // gone.
    service_ports.clear();
    for (const QString& network : {QStringLiteral("CarSegNet"), QStringLiteral("CarShadowGenNet")})
        if (const quint16 port = service->port(network))
            service_ports.insert(network, port);
    // A network whose port is 0 was not inserted, so this holds only when both networks have a
    // port.
    return service_ports.size() == 2;
}

// Writes the configuration, picks an endpoint name, builds the environment and launches the
// program. True means only that the process started; connect_client finds out when it accepts
// connections.
bool program_world::start_program(const QString& display, const QString& button_map)
{
    QJsonObject ports;
    for (auto it = service_ports.begin(); it != service_ports.end(); ++it)
        ports.insert(it.key(), int(it.value()));
    QJsonObject ml{{QStringLiteral("connection_string"),
                    QStringLiteral("direct+tcp://127.0.0.1/CarBackgroundRemovalWithShadowGen")},
                   {QStringLiteral("allow_hd_mode_toggle"), true},
                   {QStringLiteral("network_ports"), ports}};
    // With write_configuration off the file is left as it is, and the program starts with whatever
    // the test put there, or with none.
    if (write_configuration)
    {
        QFile config(root() + QStringLiteral("/config/Kestrune/veltrim.json"));
        if (!config.open(QIODevice::WriteOnly) ||
            config.write(QJsonDocument([&] {
                // "ml" is inserted last and so replaces an "ml" entry in extra_configuration; the
                // other extra entries are kept.
                QJsonObject written = extra_configuration;
                written.insert(QStringLiteral("ml"), ml);
                return written;
            }()).toJson()) < 0)
            return false;
        // Closing flushes the file, so the program started below reads it complete.
        config.close();
    }

    // The program gets this name through its environment, and connect_client derives the port from
    // the same name, so both sides meet without a fixed port.
    endpoint = wire::free_name_bound_later();
    if (endpoint.isEmpty())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root() + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root() + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("VELTRIM_REMOTE_ENDPOINT"), endpoint);
    // Both are removed so that a value inherited from the caller's session does not reach the
    // program: neither its Wayland display nor a button map the test did not ask for.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("VELTRIM_BUTTON_MAP"));
    // Without a display the program draws offscreen and must not see the caller's DISPLAY; with
    // one, a QT_QPA_PLATFORM from outside must not override it.
    if (display.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("DISPLAY"));
    } else {
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    if (!button_map.isEmpty())
        environment.insert(QStringLiteral("VELTRIM_BUTTON_MAP"), button_map);
    // The tests read the program's progress from its debug lines: no rules
    // of the caller's environment may quiet them.
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    // Inserted last, so a test's extra_environment wins over every setting above, the removed ones
    // included.
    environment.insert(extra_environment);

    program_process = std::make_unique<QProcess>();
    program_process->setProcessEnvironment(environment);
    program_process->setWorkingDirectory(root() + QStringLiteral("/home"));
    // Standard error joins standard output in one log, which is what program_output and
    // output_tail show.
    program_process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(program_process.get(), &QProcess::readyRead,
                     [this] { program_log += program_process->readAll(); });
    program_process->start(QStringLiteral(VELTRIM_PROGRAM), program_arguments);
    return program_process->waitForStarted(30000);
}

// Takes in what has arrived since the last read, then returns the whole log since the world was
// made, not just the new part.
QString program_world::program_output()
{
    if (program_process)
        program_log += program_process->readAll();
    return QString::fromUtf8(program_log);
}

// The limit counts runs, not raw lines: "a, b, b, b, c" becomes "a", "b  (and 2 times more)", "c",
// which is three of them.
std::string program_world::output_tail(int lines)
{
    // The service's status is logged every second while a call is stuck: a
    // run of one message (its time aside) is told once, with its count, so
    // that the tail still shows what came before the stall.
    static const QRegularExpression stamp(QStringLiteral("^(\\w+: )\\d\\d:\\d\\d:\\d\\d\\.\\d+ "));
    QStringList runs;
    QString last;
    int repeats = 0;
    const auto close_run = [&runs, &repeats] {
        if (repeats > 0)
            runs.last() += QStringLiteral("  (and %1 times more)").arg(repeats);
        repeats = 0;
    };
    for (const QString& line : program_output().split(QLatin1Char('\n'))) {
        // The time is cut out only for the comparison; the line shown is the first of its run,
        // with its own time.
        const QString text = QString(line).replace(stamp, QStringLiteral("\\1"));
        if (!runs.isEmpty() && text == last) {
            ++repeats;
            continue;
        }
        // The count belongs to the previous run, so it must be added before the new line becomes
        // runs.last().
        close_run();
        runs << line;
        last = text;
    }
    close_run();
    const QStringList tail = runs.mid(std::max(0, runs.size() - lines));
    return (QStringLiteral("\n--- program output (tail):\n") + tail.join(QLatin1Char(0x0a))).toStdString();
}

// Tries again for up to 90 seconds, because the program listens only some time after its process
// has started. It gives up early once the process has ended.
bool program_world::connect_client()
{
    const quint16 port = zev::ipc_v2::port_for_name(endpoint);
    const QDeadlineTimer deadline(90000);
    while (!deadline.hasExpired()) {
        if (!program_process || program_process->state() == QProcess::NotRunning)
            return false;
        // Drops what is left of the previous attempt, since a socket must be unconnected before it
        // can connect again.
        client.abort();
        client.connectToHost(QHostAddress::LocalHost, port);
        // A refused attempt falls back to the unconnected state, which ends this wait at once
        // instead of after 10 seconds.
        wait_until([this] { return client.state() == QAbstractSocket::ConnectedState ||
                                   client.state() == QAbstractSocket::UnconnectedState; },
                   10000);
        if (client.state() == QAbstractSocket::ConnectedState)
            return true;
        pause_in_event_loop(100);
    }
    return false;
}

// Reads what the socket holds and sorts the complete frames; a frame that is only partly there
// stays in client_buffer for the next call. Nothing calls this on arrival: frames are sorted only
// while a test waits for a reply or an action.
void program_world::take_frames()
{
    client_buffer += client.readAll();
    while (auto frame = wire::take_frame(client_buffer)) {
        if (frame->kind == QLatin1String(">")) {
            if (const auto command = wire::decode_command(frame->payload))
                program_commands.append({command->first, command->second});
            // Each command from the program is answered under its own id with an invalid variant,
            // also when its payload could not be decoded, so the program is not left waiting for a
            // reply.
            client.write(wire::reply_frame(frame->id, wire::invalid_variant()));
        } else {
            replies.append(*frame);
        }
    }
}

// While this waits, replies to other ids are kept for their own wait_for_reply.
std::optional<QVariant> program_world::call(const QString& command, const QVariantMap& arguments, int timeout_ms)
{
    return wait_for_reply(send(command, arguments), timeout_ms);
}

qint32 program_world::send(const QString& command, const QVariantMap& arguments)
{
    // send and send_together draw from the same counter, so a reply's id fits one command of this
    // world.
    const qint32 id = next_id++;
    client.write(wire::command_frame(id, command, encode_arguments(arguments)));
    return id;
}

QList<qint32> program_world::send_together(const QList<QPair<QString, QVariantMap>>& commands)
{
    QList<qint32> ids;
    QByteArray frames;
    for (const auto& [command, arguments] : commands)
    {
        ids << next_id;
        frames += wire::command_frame(next_id++, command, encode_arguments(arguments));
    }
    // All frames go to the socket in one write, so the program can receive the later commands
    // while it is still busy with the first.
    client.write(frames);
    return ids;
}

// disconnectFromHost still sends what is waiting to be written before it closes; abort would throw
// it away.
void program_world::hang_up()
{
    client.flush();
    client.disconnectFromHost();
}

// Ends early when the connection is lost, though a reply read just before still counts. The reply
// is removed from the list, so each can be fetched once, and ids may be waited for in any order. A
// reply without a value is an invalid QVariant, while nullopt can mean that none came.
std::optional<QVariant> program_world::wait_for_reply(qint32 id, int timeout_ms)
{
    std::optional<wire::decoded_frame> reply;
    wait_until(
        [&] {
            take_frames();
            // The test of reply keeps a found one from being replaced, since wait_until runs this
            // condition again after it succeeds.
            for (int i = 0; i < replies.size() && !reply; ++i)
                if (replies[i].id == id)
                    reply = replies.takeAt(i);
            return reply.has_value() || client.state() != QAbstractSocket::ConnectedState;
        },
        timeout_ms);
    if (!reply)
        return std::nullopt;
    return wire::decode_reply(reply->payload);
}

// Counts over the whole life of the world, and only messages take_frames has already read; it does
// not read the socket itself.
int program_world::action_done_count(const QString& name) const
{
    int count = 0;
    for (const auto& command : program_commands)
        count += command.first == QLatin1String("ActionDone") &&
                 command.second.toMap().value(QStringLiteral("Name")).toString() == name;
    return count;
}

// seen_before is the count taken before the step under test: with 2, this waits for the third
// message of that name, so an older one cannot pass for the new one.
bool program_world::wait_for_action_done(const QString& name, int seen_before, int timeout_ms)
{
    return wait_until(
        [&] {
            take_frames();
            return action_done_count(name) > seen_before || client.state() != QAbstractSocket::ConnectedState;
        },
        timeout_ms) &&
           action_done_count(name) > seen_before;
}

// Gives the exit code only after a normal exit; a program never started, still running at the
// timeout or crashed gives nullopt.
std::optional<int> program_world::wait_for_exit(int timeout_ms)
{
    if (!program_process)
        return std::nullopt;
    wait_until([this] { return program_process->state() == QProcess::NotRunning; }, timeout_ms);
    if (program_process->state() != QProcess::NotRunning || program_process->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    // Called for its side effect: it moves the last output of the ended process into program_log.
    program_output();
    return program_process->exitCode();
}
}  // namespace e2e

namespace e2e
{
std::optional<QByteArray> xdotool(const QString& display, const QStringList& arguments)
{
    return run_on_display(display, QStringLiteral("xdotool"), arguments);
}

std::optional<QByteArray> run_on_display(const QString& display, const QString& program, const QStringList& arguments)
{
    // env sets DISPLAY for this one tool, as in "env DISPLAY=:5 xdotool ...", and leaves the
    // test's own environment alone.
    return run_tool(QStringLiteral("env"), QStringList{QStringLiteral("DISPLAY=") + display, program} + arguments);
}

// The server is asked to end first, so that it can clean up after itself, and killed only when it
// has not gone after 10 seconds.
x_server::~x_server()
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

bool x_server::start()
{
    // With -displayfd the server picks a free display and writes its number.
    process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1920x1200x24"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!process.waitForStarted(10000))
        return false;
    QByteArray output;
    // The newline marks the number as complete; without waiting for it, the "1" of a "12" could be
    // taken for the display. A server that exits early ends the wait too.
    wait_until(
        [&] {
            output += process.readAllStandardOutput();
            return output.contains('\n') || process.state() == QProcess::NotRunning;
        },
        30000);
    bool numeric = false;
    const int number = output.trimmed().toInt(&numeric);
    if (!output.contains('\n') || !numeric)
        return false;
    name = QStringLiteral(":%1").arg(number);
    return true;
}

// A line holds the name, a tab and x, y, width and height with spaces between: "Save", tab, "10 20
// 80 30" gives QRect(10, 20, 80, 30). Lines of another form are skipped.
std::optional<QRect> mapped_button(const QString& map_file, const QString& name)
{
    QFile file(map_file);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() != 2 || parts[0] != name)
            continue;
        const QStringList numbers = parts[1].split(QLatin1Char(' '));
        if (numbers.size() == 4)
            return QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
    }
    // A missing file and a missing name look the same to the caller, so click_mapped_button can
    // simply poll until the map is written.
    return std::nullopt;
}
}  // namespace e2e
