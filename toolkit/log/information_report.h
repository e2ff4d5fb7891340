// The application information report (Ctrl+Shift+G anywhere in the program):
// platform, compiler, build and the revision of every component, as plain text.
#pragma once

#include <QMap>
#include <QString>

namespace zev
{
// The report's text; each extra entry follows as a "key: value" line.
QString application_information_text(const QMap<QString, QString>& extra_lines = {});
}  // namespace zev
