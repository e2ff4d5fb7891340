// Helpers shared by the image-file tests: a temporary folder with text files
// written from the test, and the warnings Qt logs while a block runs.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace files_test
{
class temporary_folder
{
public:
    // The path of name in the folder; with content, the file is written first.
    QString file(const QString& name) const;
    QString write(const QString& name, const QByteArray& content) const;
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// While it lives, every qWarning and qDebug text is recorded (and still printed).
class message_recorder
{
public:
    message_recorder();
    ~message_recorder();
    bool contains(const QString& text) const;
    QStringList messages;
};

QByteArray read_file(const QString& path);
}  // namespace files_test
