// PNG bytes decoded by libpng alone, as an independent check of Qt's reader.
#pragma once

#include <QByteArray>
#include <QImage>

// The PNG decoded by libpng, straight alpha, as QRgb values (ARGB32); a null
// image when libpng cannot read it.
QImage decoded_by_libpng(const QByteArray& bytes);
