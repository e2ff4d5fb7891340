// Whether a photo file holds its whole picture: a copy paused half way
// leaves a JPEG or PNG that a decoder still turns into a picture (the rest
// grey or missing), which must not be taken for the photo.
#pragma once

#include <QString>

namespace vel
{
// True when the file at path is a JPEG or PNG whose bytes end before the
// picture does: a JPEG without the end marker after its scans, a PNG whose
// chunks do not reach IEND. Other formats, and files that cannot be read,
// are not judged here (false): their decoder says whether they are whole.
bool picture_cut_short(const QString& path);
}  // namespace vel
