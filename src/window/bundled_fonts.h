// The fonts the program brings along, added to the application's fonts.
#pragma once

#include <QString>

namespace vel
{
// Adds the font at path (a resource of the program, or a file) to the
// application's fonts, as QFontDatabase::addApplicationFont does: its id, or
// -1 when there is no font there. A font the program stores uncompressed is
// handed over where it lies, not read into a copy first: the font database
// touches only the parts of it that it looks at.
int add_bundled_font(const QString& path);
}  // namespace vel
