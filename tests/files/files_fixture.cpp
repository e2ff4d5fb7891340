/*
 * Writes and reads the tests' files and diverts Qt's log into a recorder. Qt's handler is a plain
 * function, so the recorder is reached through a pointer at file scope, which has room for one
 * recorder at a time.
 */
#include "tests/files/files_fixture.h"

#include <QFile>

namespace files_test
{
namespace
{
message_recorder* active_recorder = nullptr;
QtMessageHandler previous_handler = nullptr;

void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (active_recorder != nullptr)
        active_recorder->messages << text;
    // Debug texts are recorded but go no further; other kinds also reach the earlier handler.
    if (previous_handler != nullptr && type != QtDebugMsg)
        previous_handler(type, context, text);
}
}  // namespace

QString temporary_folder::file(const QString& name) const
{
    return dir.filePath(name);
}

// Returns the path even when the file could not be opened.
QString temporary_folder::write(const QString& name, const QByteArray& content) const
{
    const QString path = file(name);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(content);
    return path;
}

message_recorder::message_recorder()
{
    active_recorder = this;
    previous_handler = qInstallMessageHandler(record);
}

message_recorder::~message_recorder()
{
    qInstallMessageHandler(previous_handler);
    active_recorder = nullptr;
}

bool message_recorder::contains(const QString& text) const
{
    for (const QString& message : messages)
        if (message.contains(text))
            return true;
    return false;
}

QByteArray read_file(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}
}  // namespace files_test
