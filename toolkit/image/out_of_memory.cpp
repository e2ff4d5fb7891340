#include "toolkit/image/out_of_memory.h"

#include <mutex>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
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

void show_message_box(const QString& title, const QString& text)
{
    // Command-line tools run without widgets: the log line is all they get.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    {
        qWarning("%s: %s %s", Q_FUNC_INFO, qUtf8Printable(title), qUtf8Printable(text));
        return;
    }
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void show_box(const QString& title, const QString& text)
{
    out_of_memory_box box;
    {
        std::lock_guard<std::mutex> lock(box_mutex);
        box = installed_box;
    }
    if (box)
        box(title, text);
    else
        show_message_box(title, text);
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
        show_box(title, text);
        return;
    }
    qWarning("%s: %s %s", Q_FUNC_INFO, qUtf8Printable(title), qUtf8Printable(text));
    if (application != nullptr)
        QMetaObject::invokeMethod(application, [title, text] { show_box(title, text); }, Qt::QueuedConnection);
}

out_of_memory_box set_out_of_memory_box(out_of_memory_box box)
{
    std::lock_guard<std::mutex> lock(box_mutex);
    std::swap(installed_box, box);
    return box;
}
}  // namespace zev
