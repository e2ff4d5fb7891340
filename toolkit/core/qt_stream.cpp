/*
 * Written unformatted by byte count, so stream width is ignored and embedded nulls survive.
 */
#include "toolkit/core/qt_stream.h"

#include <QByteArray>

std::ostream& operator<<(std::ostream& stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return stream.write(bytes.constData(), bytes.size());
}
