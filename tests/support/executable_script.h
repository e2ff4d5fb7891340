// A script written for a test to run as a stand-in program.
#pragma once

#include <QFile>
#include <QString>

namespace test_support
{
// The text written to path, readable, writable and executable by its owner;
// the path, or empty when it could not be written.
inline QString write_executable_script(const QString& path, const QString& text)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) != text.toUtf8().size())
        return {};
    out.close();
    return out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ? path : QString();
}
}  // namespace test_support
