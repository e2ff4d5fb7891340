// A picture's fingerprint: what ties an output or a side file to the picture
// it was made from, whatever path the picture has now. It is read from the
// file's bytes (its size and three fixed slices: the start, the middle and
// the end), so it is cheap, stays the same when the file is moved or copied
// and differs for another picture, even one saved under the same name with
// the same pixel size.
#pragma once

#include <QString>

namespace vel
{
// The fingerprint of the picture file at path, "vfp1-<size>-<16 hex digits>";
// empty when path is no readable regular file. A file read before is not
// read again while its size and modification time stay the same.
QString picture_fingerprint(const QString& path);
}  // namespace vel
