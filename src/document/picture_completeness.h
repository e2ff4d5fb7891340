// Whether a photo file holds its whole picture: a copy paused half way
// leaves a JPEG or PNG that a decoder still turns into a picture (the rest
// grey or missing), which must not be taken for the photo. Only the parts
// that tell are read (chunk and segment headers, directories, the end),
// never the file whole: a file may grow to any size while it is looked at.
#pragma once

#include <QIODevice>
#include <QString>

namespace vel
{
// True when the file at path is a JPEG, PNG or TIFF whose bytes end before
// the picture does: a JPEG without the end marker after its scans, a PNG
// whose chunks do not reach IEND, a TIFF whose directories or pixels lie
// beyond its end. Other formats, files that cannot be read and files larger
// than a picture of the allowed size can be are not judged here (false):
// their decoder says whether they are whole.
bool picture_cut_short(const QString& path);
// The same for an open file (what is read of it goes through device).
bool picture_cut_short(QIODevice& device);
}  // namespace vel
