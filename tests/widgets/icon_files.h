// Icon files written by the tests themselves, in the forms an icon can take.
#pragma once

#include <QImage>
#include <QString>

// Writes the image as a palette PNG through libpng: every pixel must be
// fully transparent or opaque white.
bool write_palette_png(const QString& path, const QImage& white_on_transparent);
