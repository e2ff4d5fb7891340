/*
 * Gathers platform, build and component details into plain text and shows them in a message box.
 * The shortcut's handler calls the box function, which calls the text function, so the text is
 * composed anew at each showing.
 */
#include "toolkit/log/information_report.h"

#include <QCoreApplication>
#include <QShortcut>
#include <QSysInfo>

#include "toolkit/core/build_info.h"
#include "toolkit/log/build_stamp.h"
#include "toolkit/widgets/message_box.h"

namespace zev
{
QString application_information_text(const QMap<QString, QString>& extra_lines)
{
    QString text;
    text += QStringLiteral("OS: %1\n").arg(QSysInfo::prettyProductName());
    text += QStringLiteral("ABI: %1\n").arg(QSysInfo::buildAbi());
    text += QStringLiteral("Compiler: %1\n").arg(QString::fromUtf8(compiler_text()));
    text += QStringLiteral("\nApplication: %1\nVersion: %2\n")
                .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    text += QStringLiteral("Build: %1\n").arg(QString::fromUtf8(build_time_text()).simplified());
    text += QLatin1Char('\n') + QString::fromStdString(build_info::components_text());
    // A QMap iterates in ascending key order, so the order in which the caller inserted the lines
    // is lost.
    for (auto entry = extra_lines.cbegin(); entry != extra_lines.cend(); ++entry)
        text += QStringLiteral("%1: %2\n").arg(entry.key(), entry.value());
    return text;
}

void application_information_report(QWidget* parent, const QMap<QString, QString>& extra_lines)
{
    message_box::information(parent, QStringLiteral("Application Information"),
                             application_information_text(extra_lines), QMessageBox::Ok);
}

void install_application_information_shortcut(QWidget* parent, const QMap<QString, QString>& extra_lines)
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), parent);
    // With the default context the keys would work only while the parent's window is active.
    shortcut->setContext(Qt::ApplicationShortcut);
    // The lambda holds a copy of extra_lines, so later changes by the caller do not show; parent
    // as the context object drops the connection when it is destroyed.
    QObject::connect(shortcut, &QShortcut::activated, parent,
                     [parent, extra_lines] { application_information_report(parent, extra_lines); });
}
}  // namespace zev
