// Fingerprints of picture files at a path (toolkit/core/picture_identity.h
// says what a fingerprint is).
//
// A photo's identity is the fingerprint of the bytes the decoder read: it
// comes with the decoded picture and travels with its edits, its outputs and
// its buffered pixels; a path whose bytes differ from it holds another
// picture. The reads here serve comparisons only: whether a path still holds
// a picture, and which picture another file of the folder is.
#pragma once

#include <QString>

#include "toolkit/core/picture_identity.h"

namespace vel
{
// The identity of a file and of a picture as read (toolkit/core/picture_identity.h).
using file_identity = zev::file_identity;
using picture_identity = zev::picture_identity;

// The fingerprint of the picture file at path, "vfp1-<size>-<16 hex digits>";
// empty when path is no readable regular file. A file read before is not
// read again while its identity stays the same.
QString picture_fingerprint(const QString& path);

// The identity of the picture at path from one open file: its stamps, the
// fingerprint of its bytes, and its stamps again. Without a fingerprint when
// the file is no readable regular file or changed while it was read. Safe on
// any thread. For comparisons: a shown photo's identity is its decoder's.
picture_identity read_picture_identity(const QString& path);

// True when the bytes at path are the picture read as shown: its file
// unchanged since, or (touched, copied back, its mode changed) holding bytes
// of the same fingerprint. A shown picture without a fingerprint is at path
// only while its file is unchanged. Reads the file only when its stamps
// changed.
bool picture_still_at(const picture_identity& shown, const QString& path);
}  // namespace vel
