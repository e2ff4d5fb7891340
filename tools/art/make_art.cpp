// Paints every family of the program's art and writes it below the folder
// given as the only argument, with "art.qrc" listing every file for rcc, and
// the PNGs and icons decoded into "pixels.bin" and "pixels.cpp" (pixel_table.h).
//   make_art <output folder>
#include <cstdio>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>

#include "art.h"
#include "pixel_table.h"

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_art <output folder>\n");
        return 2;
    }
    // Painting needs no screen; the offscreen platform keeps the build headless.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QDir output(QString::fromLocal8Bit(argv[1]));

    std::set<QString> written;
    QString list;
    QStringList decodable;
    for (const art::family& family : art::art_families())
        for (const art::art_image& image : family.paint())
        {
            if (!written.insert(image.path).second || image.image.isNull())
            {
                std::fprintf(stderr, "make_art: %s: %s is painted twice or empty\n", family.name,
                             qPrintable(image.path));
                return 1;
            }
            const QString path = output.filePath(image.path);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QSaveFile file(path);
            const bool opened = file.open(QIODevice::WriteOnly);
            const bool saved = opened && (image.file.isEmpty() ? image.image.save(&file, "PNG")
                                                               : file.write(image.file) == image.file.size());
            if (!saved || !file.commit())
            {
                std::fprintf(stderr, "make_art: cannot write %s\n", qPrintable(path));
                return 1;
            }
            list += QStringLiteral("    <file>%1</file>\n").arg(image.path);
            if (image.path.endsWith(QLatin1String(".png")) || image.path.endsWith(QLatin1String(".ico")))
                decodable << image.path;
        }

    if (!art::write_pixel_table(output, decodable))
        return 1;

    QSaveFile qrc(output.filePath(QStringLiteral("art.qrc")));
    if (!qrc.open(QIODevice::WriteOnly))
        return 1;
    QTextStream(&qrc) << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n"
                      << list << "  </qresource>\n</RCC>\n";
    return qrc.commit() ? 0 : 1;
}
