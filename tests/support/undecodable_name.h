#pragma once

#include <cstdio>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace test_support
{
// A small file whose name is no valid UTF-8 (a Latin-1 "café.jpg"), made in
// the folder and removed when this goes: Qt cannot name it, so the folder's
// own removal would leave it, and the folder with it.
class undecodable_file
{
public:
    explicit undecodable_file(const QString& folder) : raw(QFile::encodeName(folder) + "/caf\xe9.jpg")
    {
        if (std::FILE* file = std::fopen(raw.constData(), "wb"))
        {
            made = std::fputs("not looked at", file) >= 0;
            made = std::fclose(file) == 0 && made;
        }
    }
    ~undecodable_file() { std::remove(raw.constData()); }
    undecodable_file(const undecodable_file&) = delete;
    undecodable_file& operator=(const undecodable_file&) = delete;

    const QByteArray raw;  // the name's bytes
    bool made = false;
};
}  // namespace test_support
