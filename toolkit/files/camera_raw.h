// Camera RAW files, developed with LibRaw, as a FreeImage format plugin.
// FreeImage's own RAW plugin stays registered for identifying camera RAW
// files by their contents (TIFF-based ones included); loading goes through
// this plugin, named by camera_raw_load_format, which reads the project's
// noise-reduction flags besides FreeImage's RAW flags.
//
//   FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory);
//   FreeImage_LoadFromMemory(FREE_IMAGE_FORMAT(zev::camera_raw_load_format(format)), memory, 0x140);
#pragma once

#include <cstddef>

namespace zev
{
// Load flags of the plugin.
enum camera_raw_flag : int
{
    raw_flag_preview = 0x0001,         // the embedded preview; without one, 8-bit development
    raw_flag_display = 0x0002,         // develop to 8 bits per sample
    raw_flag_half_size = 0x0004,       // LibRaw's half_size
    raw_flag_unprocessed = 0x0008,     // the undeveloped sensor data
    raw_flag_fbdd_off = 0x0010,        // fbdd_noiserd 0
    raw_flag_fbdd_light = 0x0020,      // fbdd_noiserd 1
    raw_flag_fbdd_full = 0x0040,       // fbdd_noiserd 2
    raw_flag_wavelet_100 = 0x0080,     // threshold 100
    raw_flag_wavelet_150 = 0x0100,     // threshold 150
    raw_flag_wavelet_180 = 0x0200,     // threshold 180
    raw_flag_header_only = 0x8000,     // FreeImage's FIF_LOAD_NOPIXELS
};

// The flags the image loader develops photos with: full FBDD noise reduction,
// wavelet threshold 150, 16 bits per sample, linear.
constexpr int camera_raw_photo_flags = raw_flag_fbdd_full | raw_flag_wavelet_150;

enum class camera_raw_output
{
    header_only,
    sensor_data,
    preview,
    develop_8,
    develop_16,
};

// LibRaw settings taken from the flags; -1 keeps LibRaw's default.
struct camera_raw_settings
{
    int fbdd_noiserd = -1;
    float threshold = -1.0f;
    bool half_size = false;
};

camera_raw_settings camera_raw_settings_from_flags(int flags);
// Precedence: header only, sensor data, preview, 8 bits, else 16 bits.
camera_raw_output camera_raw_output_from_flags(int flags);

// Whether the first bytes of a file carry one of the fixed camera RAW
// signatures (CR2, CRW, MRW, ORF, RAF, RW2, Panasonic RAW, X3F). Only a
// 32-byte start is examined; shorter data never matches.
bool matches_camera_raw_signature(const unsigned char* bytes, std::size_t size);

// Registers the plugin with FreeImage once (thread-safe), makes it the image
// loader's camera RAW decoder (zev::camera_raw_decoder_format) and returns its
// format number. The application calls it once at start-up.
int camera_raw_format();
// FreeImage's RAW format number mapped to the plugin's; any other unchanged.
int camera_raw_load_format(int freeimage_format);
}  // namespace zev
