#include "toolkit/log/message_handler.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>

#include <QApplication>
#include <QThread>

#include "toolkit/widgets/message_box.h"

namespace zev
{
namespace
{
std::atomic<bool> verbose_messages{false};

// Messages written during the final static destruction, after the lock is
// gone, go out unlocked. The flag is trivially destructible, so it can still
// be read then.
std::atomic<bool> lock_destroyed{false};

struct message_lock
{
    std::mutex mutex;
    ~message_lock() { lock_destroyed = true; }
};

message_lock& lock_instance()
{
    static message_lock lock;
    return lock;
}

const char* prefix_of(QtMsgType type)
{
    switch (type)
    {
    case QtDebugMsg:
        return "Debug: ";
    case QtInfoMsg:
        return "Info: ";
    case QtWarningMsg:
        return "Warning: ";
    case QtCriticalMsg:
        return "Critical: ";
    case QtFatalMsg:
        return "Fatal: ";
    }
    return nullptr;
}

std::ostream& stream_of(QtMsgType type)
{
    return type == QtCriticalMsg || type == QtFatalMsg ? std::cerr : std::cout;
}

void write_line(QtMsgType type, const std::string& line)
{
    const char* prefix = prefix_of(type);
    if (prefix == nullptr)
        return;
    std::ostream& stream = stream_of(type);
    std::unique_lock<std::mutex> guard;
    if (!lock_destroyed)
        guard = std::unique_lock<std::mutex>(lock_instance().mutex);
    stream << prefix << line << std::endl;
    stream.flush();
}

bool on_gui_thread()
{
    // A box needs a widget application that is up: a console tool only
    // prints, and so does one whose start failed (no display to connect to:
    // Qt's fatal message comes while the application is still being made,
    // and a box then would crash on what it lacks).
    const QCoreApplication* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    return application != nullptr && !QCoreApplication::startingUp() && !QCoreApplication::closingDown() &&
           QThread::currentThread() == application->thread();
}
}  // namespace

void install_message_handler(bool enable, bool verbose)
{
    verbose_messages = verbose;
    qInstallMessageHandler(enable ? message_handler : nullptr);
}

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("libpng warning: iCCP: known incorrect sRGB profile"))
        return;

    std::string line = qFormatLogMessage(type, context, message).toStdString();
    if ((verbose_messages || type == QtFatalMsg) && context.file != nullptr && context.function != nullptr)
        line += std::string(" (") + context.file + ":" + std::to_string(context.line) + ", " + context.function + ")";
    write_line(type, line);

    if (type == QtFatalMsg && on_gui_thread())
    {
        const QString title = QObject::tr("Fatal error");
        const QString text = QObject::tr("%1 encountered a fatal error and must be terminated:\n%2")
                                 .arg(QGuiApplication::applicationDisplayName(), message);
        message_box::critical(nullptr, title, text, QMessageBox::Ok);
    }
}
}  // namespace zev
