// Reading the bytes of a picture file that a user or a partner names, with a
// bound: a picture of the allowed size (max_picture_pixels) never needs more
// than max_picture_file_bytes(), so nothing larger is read. Special files
// that claim a size of 0 (in /proc, for instance) are read up to the bound
// and refused beyond it.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "toolkit/core/picture_identity.h"
#include "toolkit/image/load_error.h"

namespace zev
{
// What a picture file may hold besides its picture: its metadata, and what
// lies between its header and its pixels.
constexpr uint64_t picture_metadata_room = uint64_t(16) << 20;

// The most bytes a file holding a picture of `pixels` pixels may have: 16
// bytes per pixel (four float samples, the widest layout a decoder gives)
// and room for its metadata.
uint64_t max_picture_file_bytes(uint64_t pixels);

// Reads the whole file into bytes. False, with the refusal, when it is
// missing, not a regular file, unreadable or empty (load_error::missing),
// larger than max_picture_file_bytes(max_picture_pixels) (too_large), or
// claims no size and does not start like a picture (not_a_picture).
// With read, the open file's identity before its bytes were read and, when
// its identity after the read is the same, the fingerprint of those bytes
// (none when the file changed meanwhile).
bool read_picture_file(const QString& path, QByteArray& bytes, load_refusal& refusal,
                       picture_identity* read = nullptr);
// The same for a file this process must not hold open (a user's file beside
// the photos, on a drive that may stop answering): read by a child, each
// of its reads waited for as long as the file calls are. No identity.
bool read_picture_file_aside(const QString& path, QByteArray& bytes, load_refusal& refusal);
}  // namespace zev
