/*
 * Reports a failed image allocation through a replaceable box function, or in the log when none is
 * installed. On the application's own thread the box is called directly; elsewhere the report is
 * logged first and the box is queued to that thread. Without an application object only the log
 * line is written.
 */
#include "toolkit/image/out_of_memory.h"

#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QtGlobal>

namespace zev
{
namespace
{
std::mutex box_mutex;
out_of_memory_box installed_box;  // guarded by box_mutex; empty means the default

// logged: the report is in the log already.
void show_box(const QString& title, const QString& text, bool logged)
{
    out_of_memory_box box;
    {
        // The function is copied under the lock and called after its release. A box may stay open
        // for long, and one that called set_out_of_memory_box would otherwise deadlock.
        std::lock_guard<std::mutex> lock(box_mutex);
        box = installed_box;
    }
    // Command-line tools and the decoder run without widgets: the log line
    // is all they get.
    if (box)
        box(title, text);
    else if (!logged)
        qWarning("%s: %s %s", Q_FUNC_INFO, qUtf8Printable(title), qUtf8Printable(text));
}
}  // namespace

QString out_of_memory_title()
{
    return QObject::tr("Out Of Memory while creating an image.");
}

QString out_of_memory_text(QSize size)
{
    return QObject::tr(
               "There seems to be not enough usable memory.\nYou can work with smaller images or use a 64-bit "
               "version of this program to avoid this problem. %1 %2")
        .arg(size.width())
        .arg(size.height());
}

void show_out_of_memory_message(QSize size)
{
    const QString title = out_of_memory_title();
    const QString text = out_of_memory_text(size);
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() == application->thread())
    {
        show_box(title, text, false);
        return;
    }
    qWarning("%s: %s %s", Q_FUNC_INFO, qUtf8Printable(title), qUtf8Printable(text));
    // The texts are captured by value since this function returns before the queued call runs.
    // Passing true keeps the report from being logged twice when no box is installed.
    if (application != nullptr)
        QMetaObject::invokeMethod(application, [title, text] { show_box(title, text, true); }, Qt::QueuedConnection);
}

out_of_memory_box set_out_of_memory_box(out_of_memory_box box)
{
    std::lock_guard<std::mutex> lock(box_mutex);
    // After the swap the parameter holds the previous function, which the caller can install again
    // later.
    std::swap(installed_box, box);
    return box;
}
}  // namespace zev
