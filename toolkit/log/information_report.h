// The application information report (Ctrl+Shift+G anywhere in the program):
// platform, compiler, build and the revision of every component, as plain text.
#pragma once

#include <QMap>
#include <QString>

class QWidget;

namespace zev
{
// The report's text; each extra entry follows as a "key: value" line.
QString application_information_text(const QMap<QString, QString>& extra_lines = {});

// Shows the report in an information box over the parent and returns when it
// is closed.
void application_information_report(QWidget* parent, const QMap<QString, QString>& extra_lines = {});

// Ctrl+Shift+G anywhere in the program shows the report over the parent,
// which owns the shortcut.
void install_application_information_shortcut(QWidget* parent, const QMap<QString, QString>& extra_lines = {});
}  // namespace zev
