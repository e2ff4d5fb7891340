// Qt's image reader answers for the art bundle's PNGs from the pixels built
// into the program: a QImageReader, QPixmap or QIcon made from the file name
// of one of them (as style sheets make them) gives the image the build
// decoded, with no decode and without Qt loading its image-format plugins to
// ask each whether it reads "png". Every other file, device and format is
// Qt's own reader's, as before. The reader is registered with Qt before
// main() runs (toolkit/widgets/art.cpp).
#pragma once

namespace zev
{
// For tests: how many images the built-in reader gave the calling thread.
int art_read_by_this_thread();
}  // namespace zev
