// Writes the art's images as pixels for the program to link in
// (toolkit/widgets/built_in_art.h): the pixels in one file and a C++ source
// that indexes them and includes that file in the object it compiles to.
#pragma once

#include <QDir>
#include <QStringList>

namespace art
{
// Decodes the files at paths below folder (PNGs; icons with every size they
// hold) with the readers the program itself uses, and writes "pixels.bin"
// and "pixels.cpp" into folder. False, with a message on stderr, when a file
// does not decode or has a format whose pixels are not self-contained.
bool write_pixel_table(const QDir& folder, const QStringList& paths);
}  // namespace art
