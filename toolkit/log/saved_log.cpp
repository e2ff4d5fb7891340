// The saved log on the desktop and the network report.
#include "toolkit/log/application_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>

#include "toolkit/widgets/message_box.h"

namespace zev
{
namespace
{
// Empty until a source is set; network_report then reads the live interfaces. It is one per
// process, not one per log object, and is changed without a lock.
std::function<std::vector<network_interface_record>()>& interface_source()
{
    static std::function<std::vector<network_interface_record>()> source;
    return source;
}

std::function<QDateTime()>& clock_source()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// Serves both the date inside the log and the number in its file name, so a set clock governs
// both.
QDateTime now()
{
    return clock_source() ? clock_source()() : QDateTime::currentDateTime();
}

// Built during static initialisation, so compose_log_text must not run before this source file's
// statics are ready.
const QString separator = QString(80, QLatin1Char('-'));
}  // namespace

void application_log::set_network_interface_source(std::function<std::vector<network_interface_record>()> source)
{
    interface_source() = std::move(source);
}

void application_log::set_clock(std::function<QDateTime()> clock)
{
    clock_source() = std::move(clock);
}

QString application_log::network_report() const
{
    return network_report_text(interface_source() ? interface_source()() : live_network_interfaces());
}

// Puts the header and the network report first, then this program's own log, then the other
// sources, each under a separator and its name.
QString application_log::compose_log_text() const
{
    const QString application = QCoreApplication::applicationName();
    QString text = QStringLiteral("Application: ") + application + QStringLiteral(" (") +
                   QCoreApplication::applicationVersion() + QStringLiteral(")\n");
    text += QStringLiteral("Installed at: ") + QCoreApplication::applicationDirPath() + QLatin1Char('\n');
    text += QStringLiteral("Date: ") + now().toString(Qt::TextDate) + QLatin1Char('\n');
    text += separator + QLatin1Char('\n');
    text += network_report();
    text += separator + QStringLiteral("\n\n");
    // The program's own text is looked up under the application name; without such an entry its
    // place stays empty.
    auto own = sources.find(application);
    if (own != sources.end())
        text += own->second.text;
    for (const auto& entry : sources)
    {
        if (entry.first == application)
            continue;
        text += QStringLiteral("\n\n") + separator + QStringLiteral("\nApplication: ") + entry.first +
                QLatin1Char('\n') + entry.second.text;
    }
    return text;
}

QString application_log::save_log()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The seconds since 1970 tell the files apart: at 1700000000 the name ends in " Log
    // 1700000000.log". Two saves within one second get the same path, and the later commit
    // replaces the earlier file.
    const QString path = folder + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(" Log ") +
                         QString::number(now().toSecsSinceEpoch()) + QStringLiteral(".log");
    const QByteArray content = compose_log_text().toUtf8();
    const QString title = tr("Failed to save application logs");

    // Written through a temporary file, so a failed write leaves no partial log
    // and never replaces an earlier one.
    QDir().mkpath(folder);
    // A failed mkpath shows up here: without the folder open() fails and the user gets the warning
    // below.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
    {
        message_box::warning(window, title,
                             tr("Can't save the application logs to\n%1\n\nYou might not have write permission or "
                                "the disk might be full.")
                                 .arg(path),
                             message_box::Ok);
        return QString();
    }
    const qint64 written = file.write(content);
    // write() gives -1 on an error and may take fewer bytes than asked; both differ from the size.
    // The message shows -1 as 0.
    if (written != content.size())
    {
        file.cancelWriting();
        message_box::warning(window, title,
                             tr("Failed to write the complete application logs to\n%1\n\nCould only write %2/%3 "
                                "bytes. The disk might be full.")
                                 .arg(path, QString::number(qMax<qint64>(written, 0)),
                                      QString::number(content.size())),
                             message_box::Ok);
        return QString();
    }
    // Nothing new appears under path until commit() renames the temporary file; errors that
    // surface on the final flush are caught here.
    if (!file.commit())
    {
        qDebug() << "Failed to flush logfile QFile instance.";
        message_box::warning(window, title,
                             tr("Can't save the application logs to\n%1\n\nYou might not have write permission or "
                                "the disk might be full.")
                                 .arg(path),
                             message_box::Ok);
        return QString();
    }
    // A non-empty path means success; the failing exits have already warned the user and return an
    // empty string, on which save_to_disk announces nothing.
    return path;
}
}  // namespace zev
