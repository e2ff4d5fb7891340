// The exchange between the program and its picture decoder process: one
// request, one reply, over a Unix stream socket. The decoder first says it
// has taken the request (a decoder that ends before that never saw the
// picture, and the program hands it to another). A message is its byte count
// (8 bytes, little endian) and its payload, which starts with a mark that
// carries the wire's version; a file descriptor may travel with
// the count (the bytes of a picture held in memory, the decoded pixels).
// Pixels come back in shared memory that the program provides: once their
// size is known (a JPEG photo's from its header, before decoding; other
// pictures' once decoded), the decoder asks for a memory file of that size
// (a reply with needs_destination), the program sends one (recycled from
// earlier pictures where it can, so no fresh pages are touched), the
// decoder decodes or copies the pixels into it and replies; the program
// keeps that mapping as the image's pixels. Pixels larger than the first
// memory file (a JPEG its own reader refused after all) ask once more. A
// memory file may also be sent ahead, alone (product::destination), so that
// the decoder has it mapped before the picture that will go into it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

#include "toolkit/core/picture_identity.h"
#include "toolkit/image/load_error.h"
#include "toolkit/metadata/exif_tag_map.h"

namespace zev::decoder
{
// What the decoder makes of the picture.
enum class product : int32_t
{
    // A FreeImage-backed photo as image_freeimage::load makes it: top row
    // first, working depth, colour profile decided and D50 handled.
    photo = 0,
    // A QImage as Qt's readers give it (read_qimage).
    qimage = 1,
    // FreeImage's own bitmap at 32 bits per pixel, bottom row first, with its
    // embedded profile: what the machine-learning task sends.
    bitmap32 = 2,
    // An 8-bit grey or colour PNG's channels as planes of one byte a pixel,
    // one after the other (read_png_planes): pixel_type is their count,
    // pitch the width.
    planes = 3,
    // No picture: the memory file that comes with the request is the one the
    // next picture's pixels will go into (sent ahead while the program is
    // idle). The decoder maps it and brings its pages in, as for a picture's
    // pixels, and keeps it mapped; the reply is decoded, with pixel_bytes the
    // bytes mapped.
    destination = 4,
};

struct request
{
    product kind = product::photo;
    // The file to read; empty when the bytes travel as a memory file.
    QString path;
    // The name in messages and, for Qt's readers, the suffix that is tried first.
    QString name;
    exif_tag_map tags;
    int32_t d50_fallback_profile = 0;
    uint64_t max_picture_pixels = 0;
    // The memory the program's images may take (available_memory_for_images).
    uint64_t available_memory = 0;
    // The program's work on the picture (current_picture_work).
    uint64_t work_bytes_per_pixel = 0;
    uint64_t work_fixed_bytes = 0;
    // The processor seconds this request may take before the decoder is ended.
    int32_t cpu_seconds = 0;
};

struct reply
{
    // A request for the memory file of pixel_bytes bytes; the final reply follows.
    bool needs_destination = false;
    uint64_t pixel_bytes = 0;
    bool decoded = false;
    // Why not, when the decoder did not print it itself: its kind, and the
    // sentence that follows "Can't load <name>. " (for a bitmap32 whose kind
    // is missing, unknown_format or undecodable, the words that follow
    // "Failed to load image '<path>': ").
    load_error reason_kind = load_error::none;
    QString reason;
    // What the decoder wrote on its standard output and error meanwhile.
    QByteArray out_text;
    QByteArray error_text;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_pixel = 0;
    // FREE_IMAGE_TYPE for photos and bitmaps, QImage::Format for Qt images.
    int32_t pixel_type = 0;
    int32_t pitch = 0;
    QByteArray icc_profile;
    // A photo read from its path: the file the decoder read, as its open
    // descriptor showed it, and the fingerprint of the bytes decoded.
    picture_identity source;
    // The failure the decoder printed itself ("Can't load <path>. <why>"),
    // whole: what it printed is only the log's excerpt of it.
    QString printed_failure;
};

QByteArray encode(const request& message);
std::optional<request> decode_request(const QByteArray& payload);
// The decoder's first word on a request: it has it.
QByteArray encode_taken();
bool is_taken(const QByteArray& payload);
QByteArray encode(const reply& message);
std::optional<reply> decode_reply(const QByteArray& payload);

// Sends one message, with a descriptor when attached is not -1. False when
// the socket is closed or broken.
bool send_message(int socket, const QByteArray& payload, int attached = -1);
// Receives one message; a descriptor that came with it is stored in attached
// (else -1). Nothing when the socket closed or the message is larger than
// largest_payload.
std::optional<QByteArray> receive_message(int socket, int& attached, std::size_t largest_payload);

// Memory files one picture's pixels may ask the program for: one, and one
// more when the pixels turn out larger than the decoder knew before
// decoding. The program refuses a further one.
constexpr int most_pixel_memory_asks = 2;

// A memory file of the given size (sealed against shrinking), -1 on failure.
int create_memory_file(const char* name, std::size_t bytes);
}  // namespace zev::decoder
