// The two halves of the camera RAW plugin meet here: FreeImage.h and
// libraw/libraw.h declare conflicting integer types, so neither header is
// included by the other half. Only plain types cross.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/files/camera_raw.h"

namespace zev::camera_raw_detail
{
// FreeImage's I/O callbacks and handle, with FreeImage's signatures.
struct stream_io
{
    void* handle = nullptr;
    unsigned (*read)(void* buffer, unsigned size, unsigned count, void* handle) = nullptr;
    int (*seek)(void* handle, long offset, int origin) = nullptr;
    long (*tell)(void* handle) = nullptr;
};

enum class pixel_layout
{
    none,
    rgb16,   // 3 x 16-bit samples, red first
    bgr8,    // 3 bytes, blue first
    grey16,  // 1 x 16-bit sample
};

struct decoded_image
{
    int width = 0;
    int height = 0;
    pixel_layout layout = pixel_layout::none;
    bool header_only = false;
    std::vector<unsigned char> pixels;  // top row first, rows without padding
};

struct decode_result
{
    std::vector<std::string> messages;  // to report through FreeImage, in order
    bool ok = false;
    decoded_image image;     // what to return, unless preview_jpeg holds the answer
    std::vector<unsigned char> preview_jpeg;    // an embedded JPEG preview to decode as the result
    std::vector<unsigned char> metadata_jpeg;   // an embedded JPEG preview whose metadata the result takes
    std::vector<unsigned char> icc_profile;
    std::vector<std::pair<std::string, std::string>> text_metadata;  // "Raw.*" comments
};

// Opens the stream with LibRaw and produces what the flags ask for.
decode_result decode(const stream_io& io, int flags);
// Whether LibRaw recognises the stream (it is rewound by the caller).
bool libraw_opens(const stream_io& io);
}  // namespace zev::camera_raw_detail
