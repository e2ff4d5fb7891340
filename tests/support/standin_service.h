// The stand-in machine-learning service as a child process on free loopback
// ports, and the program's client front pointed at it: what the tests of AI
// requests, from the client up to the whole program, start the same way.
#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace zev
{
class ml_integration;
}

namespace test_support
{
// The stand-in, started with the given arguments and "--port NAME=0" for
// each network; it ends with the object.
class standin_process
{
public:
    explicit standin_process(const QStringList& networks, const QStringList& arguments = {});
    ~standin_process();
    standin_process(const standin_process&) = delete;
    standin_process& operator=(const standin_process&) = delete;

    // The stand-in said it is ready (after a "listening" line per network).
    bool started() const { return is_started; }
    // Where a network listens, as the stand-in reported it; 0 when it does not.
    quint16 port(const QString& network) const { return ports.value(network); }
    // Its process id (0 when it does not run): not the program's.
    qint64 pid() const { return process.processId(); }

private:
    QProcess process;
    QMap<QString, quint16> ports;
    bool is_started = false;
};

// Starts front (one worker) for the service's process, such as
// "CarBackgroundRemovalWithShadowGen", with its client on the stand-in's
// networks. The stand-in outlives the front; the caller waits for what it needs.
void start_front_on(zev::ml_integration& front, const standin_process& standin, const QString& process);
}  // namespace test_support
