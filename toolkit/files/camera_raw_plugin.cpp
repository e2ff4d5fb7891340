// The FreeImage half of the camera RAW plugin: registration, validation and
// turning what LibRaw produced into bitmaps (see camera_raw_impl.h).
#include "toolkit/files/camera_raw.h"

#include <cstring>
#include <mutex>

#include <FreeImage.h>

#include "toolkit/files/camera_raw_impl.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/load.h"
#include "toolkit/image/picture_header.h"

// Exported by FreeImage for its plugins but left out of the public header:
// a bitmap of the given type, with or without pixels.
extern "C" FIBITMAP* FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width, int height, int bpp,
                                               unsigned red_mask, unsigned green_mask, unsigned blue_mask);

namespace zev
{
namespace
{
using namespace camera_raw_detail;

// Stays FIF_UNKNOWN until FreeImage calls init_proc with the number it assigned; messages are
// reported under it.
int plugin_format = FIF_UNKNOWN;

const char* format_proc()
{
    return "RAW";
}
const char* description_proc()
{
    return "RAW camera image";
}
const char* extension_proc()
{
    // Comma-separated and without dots, the form FreeImage expects from a plugin.
    return "3fr,arw,bay,bmq,cap,cine,cr2,crw,cs1,dc2,dcr,drf,dsc,dng,erf,fff,ia,iiq,k25,kc2,kdc,mdc,mef,mos,mrw,nef,"
           "nrw,orf,pef,ptx,pxn,qtk,raf,raw,rdc,rw2,rwl,rwz,sr2,srf,srw,sti,x3f";
}
const char* regexpr_proc()
{
    return nullptr;
}
const char* mime_proc()
{
    return "image/x-dcraw";
}
BOOL supports_icc_profiles_proc()
{
    return TRUE;
}
// Pixelless loading is served by the header_only path of decode and to_bitmap.
BOOL supports_no_pixels_proc()
{
    return TRUE;
}

// Here FreeImage's types become the plain ones that the LibRaw half accepts. The handle is
// borrowed and has to stay open while the result is in use.
stream_io wrap(FreeImageIO* io, fi_handle handle)
{
    stream_io result;
    result.handle = handle;
    result.read = io->read_proc;
    result.seek = io->seek_proc;
    result.tell = io->tell_proc;
    return result;
}

// Compares the first bytes with known signatures, which is cheap, and lets LibRaw try to open the
// file when none fits. A file shorter than 32 bytes goes straight to LibRaw.
BOOL validate_proc(FreeImageIO* io, fi_handle handle)
{
    const long start = io->tell_proc(handle);
    unsigned char signature[32];
    if (io->read_proc(signature, 1, sizeof signature, handle) == sizeof signature &&
        matches_camera_raw_signature(signature, sizeof signature))
        return TRUE;
    // The signature read has moved the stream, and the LibRaw wrapper takes the current position
    // as the beginning of the file.
    io->seek_proc(handle, start, SEEK_SET);
    return libraw_opens(wrap(io, handle)) ? TRUE : FALSE;
}

// FreeImage keeps the bottom row first: row y of the decoded image (top row
// first) goes to scan line height - 1 - y.
FIBITMAP* to_bitmap(const decoded_image& image)
{
    FIBITMAP* bitmap = nullptr;
    switch (image.layout)
    {
    case pixel_layout::rgb16:
        // FreeImage_AllocateHeaderT serves both cases: with header_only the bitmap has a size and
        // type but no pixel memory. The 48 bits are 3 samples of 16.
        bitmap = FreeImage_AllocateHeaderT(image.header_only, FIT_RGB16, image.width, image.height, 48, 0, 0, 0);
        break;
    case pixel_layout::bgr8:
        bitmap = FreeImage_Allocate(image.width, image.height, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
        break;
    case pixel_layout::grey16:
        bitmap = FreeImage_AllocateT(FIT_UINT16, image.width, image.height);
        break;
    case pixel_layout::none:
        return nullptr;
    }
    if (bitmap == nullptr)
    {
        FreeImage_OutputMessageProc(plugin_format,
                                    "DIB allocation failed, maybe caused by an invalid image size or by a lack of memory");
        return nullptr;
    }
    // There are no scan lines to fill, and image.pixels is empty.
    if (image.header_only)
        return bitmap;
    // The length of a decoded row, not the bitmap's pitch: FreeImage pads rows to 4 bytes, so 5
    // pixels of 24 bits are 15 bytes in a 16-byte scan line. Copying row by row bridges the
    // difference. The height is above 0 here, as no pixels are made for an empty image.
    const size_t row_bytes = image.pixels.size() / size_t(image.height);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap, image.height - 1 - y), image.pixels.data() + size_t(y) * row_bytes,
                    row_bytes);
    return bitmap;
}

// Decodes an embedded preview, either whole or, with FIF_LOAD_NOPIXELS, for its metadata alone.
// Null means that the bytes were not recognised, were refused or did not load. The caller owns the
// returned bitmap.
FIBITMAP* load_jpeg_bytes(const std::vector<unsigned char>& bytes, int flags)
{
    // FreeImage reads the vector's memory in place and does not write to it, so the const_cast is
    // harmless and the bytes have to outlive the handle.
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    if (memory == nullptr)
        return nullptr;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    FIBITMAP* bitmap = nullptr;
    // The preview is a picture of its own, whose header may claim any size.
    const bool refused = (flags & FIF_LOAD_NOPIXELS) == 0 && format != FIF_UNKNOWN &&
                         !picture_refusal(bytes.data(), bytes.size(), format).isEmpty();
    // JPEG_EXIFROTATE has a meaning for the JPEG loader alone; the same bit may mean something
    // else to another format.
    if (format != FIF_UNKNOWN && !refused)
        bitmap = FreeImage_LoadFromMemory(format, memory, format == FIF_JPEG ? flags | JPEG_EXIFROTATE : flags);
    FreeImage_CloseMemory(memory);
    return bitmap;
}

// Decodes, reports the messages, then takes the picture from the JPEG preview or from the decoded
// pixels, and attaches the metadata last. The messages come out before ok is checked, so that a
// failure is explained too.
FIBITMAP* load_proc(FreeImageIO* io, fi_handle handle, int /*page*/, int flags, void* /*data*/)
{
    // Kept for the second decode below, since the first one leaves the stream elsewhere.
    const long start = io->tell_proc(handle);
    decode_result result = decode(wrap(io, handle), flags);
    // Passed through "%s" so that a percent sign in a message is not read as a format.
    for (const std::string& message : result.messages)
        FreeImage_OutputMessageProc(plugin_format, "%s", message.c_str());
    if (!result.ok)
        return nullptr;

    FIBITMAP* bitmap = nullptr;
    if (!result.preview_jpeg.empty())
    {
        bitmap = load_jpeg_bytes(result.preview_jpeg, 0);
        if (bitmap == nullptr)
        {
            // A preview that does not decode: develop to 8 bits instead.
            io->seek_proc(handle, start, SEEK_SET);
            // With the preview flag cleared and the display flag set, camera_raw_output_from_flags
            // chooses develop_8, unless a flag it tests earlier is set. The new result replaces
            // the old one whole, so nothing of the failed preview remains.
            result = decode(wrap(io, handle), (flags & ~raw_flag_preview) | raw_flag_display);
            for (const std::string& message : result.messages)
                FreeImage_OutputMessageProc(plugin_format, "%s", message.c_str());
            if (!result.ok)
                return nullptr;
        }
    }
    // Still null when the answer is decoded pixels: a bitmap preview, a developed image, sensor
    // data or a bare header.
    if (bitmap == nullptr)
        bitmap = to_bitmap(result.image);
    if (bitmap == nullptr)
        return nullptr;

    for (const auto& [key, value] : result.text_metadata)
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, bitmap, key.c_str(), value.c_str());
    if (!result.icc_profile.empty())
        FreeImage_CreateICCProfile(bitmap, result.icc_profile.data(), static_cast<long>(result.icc_profile.size()));
    // A preview that does not load costs the result its metadata, not the picture. The tags are
    // cloned, so the header bitmap can be unloaded at once.
    if (!result.metadata_jpeg.empty())
        if (FIBITMAP* header = load_jpeg_bytes(result.metadata_jpeg, FIF_LOAD_NOPIXELS))
        {
            FreeImage_CloneMetadata(bitmap, header);
            FreeImage_Unload(header);
        }
    return bitmap;
}

// FreeImage calls this during registration. The number is stored first, as camera_raw_format
// returns it afterwards. No save function is set, so the plugin only reads.
void init_proc(Plugin* plugin, int format_id)
{
    plugin_format = format_id;
    plugin->format_proc = format_proc;
    plugin->description_proc = description_proc;
    plugin->extension_proc = extension_proc;
    plugin->regexpr_proc = regexpr_proc;
    plugin->load_proc = load_proc;
    plugin->validate_proc = validate_proc;
    plugin->mime_proc = mime_proc;
    plugin->supports_icc_profiles_proc = supports_icc_profiles_proc;
    plugin->supports_no_pixels_proc = supports_no_pixels_proc;
}
}  // namespace

// Where several flags of a group are set, the first one tested wins: off before light before full,
// and 100 before 150 before 180. With none set, the defaults of camera_raw_settings remain.
camera_raw_settings camera_raw_settings_from_flags(int flags)
{
    camera_raw_settings settings;
    settings.half_size = (flags & raw_flag_half_size) != 0;
    if (flags & raw_flag_fbdd_off)
        settings.fbdd_noiserd = 0;
    else if (flags & raw_flag_fbdd_light)
        settings.fbdd_noiserd = 1;
    else if (flags & raw_flag_fbdd_full)
        settings.fbdd_noiserd = 2;
    if (flags & raw_flag_wavelet_100)
        settings.threshold = 100.0f;
    else if (flags & raw_flag_wavelet_150)
        settings.threshold = 150.0f;
    else if (flags & raw_flag_wavelet_180)
        settings.threshold = 180.0f;
    return settings;
}

// The order of the tests is the priority: header_only together with display gives the header
// alone. Without any of these flags the file is developed to 16 bits.
camera_raw_output camera_raw_output_from_flags(int flags)
{
    if (flags & raw_flag_header_only)
        return camera_raw_output::header_only;
    if (flags & raw_flag_unprocessed)
        return camera_raw_output::sensor_data;
    if (flags & raw_flag_preview)
        return camera_raw_output::preview;
    if (flags & raw_flag_display)
        return camera_raw_output::develop_8;
    return camera_raw_output::develop_16;
}

// Expects the beginning of the file and returns false for fewer than 32 bytes. The longest
// signature is 24 bytes, so no comparison reads past the buffer.
bool matches_camera_raw_signature(const unsigned char* bytes, std::size_t size)
{
    static const struct
    {
        const char* bytes;
        // Stored explicitly because the signatures contain zero bytes: strlen would cut them
        // short, and one that begins with a zero would have length 0 and match everything.
        std::size_t length;
    } signatures[] = {
        {"\x49\x49\x2A\x00\x10\x00\x00\x00\x43\x52\x02\x00", 12},                  // CR2
        {"\x49\x49\x1A\x00\x00\x00\x48\x45\x41\x50\x43\x43\x44\x52\x02\x00", 16},  // CRW
        {"\x00\x4D\x52\x4D\x00", 5},                                                // MRW
        {"\x49\x49\x52\x53\x08\x00\x00\x00", 8},                                    // ORF
        {"\x49\x49\x52\x4F\x08\x00\x00\x00", 8},                                    // ORF
        {"\x4D\x4D\x4F\x52\x00\x00\x00\x08", 8},                                    // ORF
        {"FUJIFILMCCD-RAW ", 16},                                                   // RAF
        {"\x49\x49\x55\x00\x18\x00\x00\x00\x88\xE7\x74\xD8\xF8\x25\x1D\x4D\x94\x7A\x6E\x77\x82\x2B\x5D\x6A", 24},  // RW2
        {"\x49\x49\x55\x00\x08\x00\x00\x00\x22\x00\x01\x00\x07\x00\x04\x00\x00\x00", 18},  // RAW
        {"FOVb", 4},                                                                // X3F
    };
    if (size < 32)
        return false;
    for (const auto& signature : signatures)
        if (std::memcmp(bytes, signature.bytes, signature.length) == 0)
            return true;
    return false;
}

// Registers the plugin on the first call; threads that arrive meanwhile wait for it. FreeImage has
// to be initialised before it accepts a plugin. The result is FIF_UNKNOWN if init_proc never ran.
int camera_raw_format()
{
    static std::once_flag once;
    std::call_once(once, [] {
        image_freeimage::initialise_libraries();
        if (FreeImage_RegisterLocalPlugin(init_proc) != FIF_UNKNOWN)
            camera_raw_decoder_format = plugin_format;
    });
    return plugin_format;
}

// Sends FreeImage's built-in RAW number to this plugin and passes other formats through unchanged.
int camera_raw_load_format(int freeimage_format)
{
    return freeimage_format == FIF_RAW ? camera_raw_format() : freeimage_format;
}
}  // namespace zev
