// Writes the hostile pictures into a folder: make_hostile_pictures <folder>
#include <iostream>

#include <QDir>
#include <QFile>

#include "tools/hostile_pictures/hostile_pictures.h"

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "make_hostile_pictures <folder>" << std::endl;
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    // Creates missing parent folders too and accepts an existing one; if it fails, the first open
    // below reports it.
    QDir().mkpath(folder);
    for (const hostile::picture& picture : hostile::pictures())
    {
        QFile file(folder + QLatin1Char('/') + picture.name);
        // A short write counts as failure as well. The first failure ends the run with 1, leaving
        // the pictures already written in the folder.
        if (!file.open(QIODevice::WriteOnly) || file.write(picture.bytes) != picture.bytes.size())
        {
            std::cerr << "Cannot write " << file.fileName().toStdString() << std::endl;
            return 1;
        }
        std::cout << picture.name.toStdString() << ": " << picture.fault.toStdString() << std::endl;
    }
    return 0;
}
