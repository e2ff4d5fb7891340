#include "src/window/bundled_fonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

int vel::add_bundled_font(const QString& path)
{
    const QResource font(path);
    if (!font.isValid() || font.compressionAlgorithm() != QResource::NoCompression || font.size() <= 0)
        return QFontDatabase::addApplicationFont(path);
    // The program's own bytes live as long as the process: the database may
    // keep them without a copy.
    return QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()), int(font.size())));
}
