// Decoding files through FreeImage into the layouts the rest of the program
// works with, and choosing the photo's colour profile.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <FreeImage.h>

#include "toolkit/core/assert.h"
#include "toolkit/core/qt_stream.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/image/icc_profile.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/load.h"

// The resource bundle of the ICC profiles the build makes (resources/).
static void initialise_icc_resources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(icc_profiles); });
}

namespace zev
{
int d50_fallback_profile = 0;
std::atomic<int> camera_raw_decoder_format{FIF_RAW};

namespace
{
// The camera RAW decoder's full FBDD noise reduction (0x40) and wavelet
// denoising at threshold 150 (0x100). Neither preview nor 8-bit display
// output: the photo comes as linear 16-bit RGB. A FreeImage built without
// these options ignores them.
constexpr int raw_decode_flags = 0x140;

bool holds_bytes(const FIICCPROFILE* profile)
{
    return profile != nullptr && profile->data != nullptr && profile->size > 0;
}

std::vector<unsigned char> profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (profile == nullptr || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

FIBITMAP* decode(FREE_IMAGE_FORMAT format, FIMEMORY* memory)
{
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return nullptr;
    int flags = 0;
    if (format == FIF_JPEG)
        flags = JPEG_ACCURATE;
    else if (format == FIF_RAW)
    {
        flags = raw_decode_flags;
        format = static_cast<FREE_IMAGE_FORMAT>(camera_raw_decoder_format.load());
    }
    return FreeImage_LoadFromMemory(format, memory, flags);
}

// Bytes per pixel of the working layout (below) a decoded bitmap of this
// type and depth is brought to.
uint64_t loaded_bytes_per_pixel(FREE_IMAGE_TYPE type, unsigned bits_per_pixel)
{
    switch (type)
    {
    case FIT_BITMAP:
    case FIT_UINT16:
    case FIT_UINT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
        return 4;
    case FIT_RGB16:
    case FIT_RGBF:
    case FIT_RGBAF:
    case FIT_RGBA16:
        return 8;
    default:
        return (bits_per_pixel + 7) / 8;
    }
}

// Products and sums of header numbers, which a hostile file can make as large
// as it likes: at the top they stay at the largest value.
uint64_t saturating_product(std::initializer_list<uint64_t> factors)
{
    uint64_t product = 1;
    for (uint64_t factor : factors)
        if (__builtin_mul_overflow(product, factor, &product))
            return UINT64_MAX;
    return product;
}

uint64_t saturating_sum(std::initializer_list<uint64_t> terms)
{
    uint64_t sum = 0;
    for (uint64_t term : terms)
        if (__builtin_add_overflow(sum, term, &sum))
            return UINT64_MAX;
    return sum;
}

// What a file's header says of the picture: its size, the decoded bitmap's
// type and depth, and what the decoder needs besides.
struct picture_header
{
    uint64_t width = 0;
    uint64_t height = 0;
    unsigned bits_per_pixel = 0;
    FREE_IMAGE_TYPE type = FIT_BITMAP;
    uint64_t decoder_bytes = 0;
};

// The frame header of a JPEG file. FreeImage's own header-only load starts the
// decompressor, which for a progressive file fills the coefficients of the
// whole picture: exactly what the check must not do.
bool read_jpeg_header(const unsigned char* data, std::size_t size, picture_header& header)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    std::size_t at = 2;
    while (at + 4 <= size)
    {
        if (data[at] != 0xFF)
            return false;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at + 3 > size)
            return false;
        const unsigned marker = data[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // no segment follows
        if (marker == 0xD9 || marker == 0xDA)
            return false;  // the image ends or its data begins without a frame header
        const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
        if (length < 2 || at + length > size)
            return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
        {
            if (length < 8)
                return false;
            header.height = std::size_t(data[at + 3]) << 8 | data[at + 4];
            header.width = std::size_t(data[at + 5]) << 8 | data[at + 6];
            const unsigned components = data[at + 7];
            header.bits_per_pixel = components == 1 ? 8 : 24;
            // Progressive files keep 2-byte coefficients of every sample until the last scan.
            const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            header.decoder_bytes = progressive ? saturating_product({header.width, header.height, components, 2}) : 0;
            // A height of 0 is given later in the data: the header alone cannot tell.
            return header.height > 0;
        }
        at += length;
    }
    return false;
}

bool read_header(FREE_IMAGE_FORMAT format, FIMEMORY* memory, picture_header& header)
{
    if (format == FIF_JPEG)
    {
        BYTE* data = nullptr;
        DWORD size = 0;
        return FreeImage_AcquireMemory(memory, &data, &size) && read_jpeg_header(data, size, header);
    }
    FIBITMAP* bitmap = FreeImage_LoadFromMemory(format, memory, FIF_LOAD_NOPIXELS);
    FreeImage_SeekMemory(memory, 0, SEEK_SET);
    if (bitmap == nullptr)
        return false;
    header.width = FreeImage_GetWidth(bitmap);
    header.height = FreeImage_GetHeight(bitmap);
    header.bits_per_pixel = FreeImage_GetBPP(bitmap);
    header.type = FreeImage_GetImageType(bitmap);
    FreeImage_Unload(bitmap);
    return true;
}

// Reads the header alone and says why the picture is refused: the decoder's
// buffers and the pixels of the layout the picture is brought to would not
// fit in the memory available. Empty when they fit, when the memory is
// unknown, and for formats whose header cannot be read alone (camera RAW
// files are developed whole even for a header): their decoders run as they are.
QString too_large_for_memory(FREE_IMAGE_FORMAT format, FIMEMORY* memory)
{
    if (format == FIF_UNKNOWN || format == FIF_RAW || !FreeImage_FIFSupportsReading(format) ||
        (format != FIF_JPEG && !FreeImage_FIFSupportsNoPixels(format)))
        return {};
    const uint64_t available = available_memory_for_images();
    if (available == 0)
        return {};
    picture_header header;
    if (!read_header(format, memory, header))
        return {};
    // The decoded bitmap and the converted one live together while it is converted.
    const uint64_t row_bytes = (header.width * header.bits_per_pixel + 31) / 32 * 4;
    const uint64_t decoded = saturating_product({row_bytes, header.height});
    const uint64_t loaded =
        saturating_product({header.width, header.height, loaded_bytes_per_pixel(header.type, header.bits_per_pixel)});
    const uint64_t needed = saturating_sum({header.decoder_bytes, decoded, loaded});
    if (needed <= available)
        return {};
    constexpr uint64_t megabyte = 1024 * 1024;
    return QStringLiteral("Its picture of %1 x %2 pixels needs %3 MB, more than the %4 MB of memory available.")
        .arg(header.width)
        .arg(header.height)
        .arg((needed + megabyte - 1) / megabyte)
        .arg(available / megabyte);
}

// Whole bytes of the depths the layouts below start from; 1- and 4-bit
// bitmaps round down to 0 and are refused.
bool supported_depth(FIBITMAP* bitmap)
{
    const unsigned bits = FreeImage_GetBPP(bitmap) & ~7u;
    for (unsigned allowed : {8u, 16u, 24u, 32u, 48u, 64u, 96u, 128u})
        if (bits == allowed)
            return true;
    return false;
}

uint16_t float_sample_to_16(float sample)
{
    // Samples belong to 0 to 1; brighter-than-white and negative values are
    // clipped, NaN is black.
    if (!(sample > 0.0f))
        return 0;
    if (sample >= 1.0f)
        return 65535;
    return static_cast<uint16_t>(sample * 65535.0f);
}

FIBITMAP* float_to_rgba16(FIBITMAP* source)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(source);
    const unsigned width = FreeImage_GetWidth(source);
    const unsigned height = FreeImage_GetHeight(source);
    FIBITMAP* target = FreeImage_AllocateT(FIT_RGBA16, width, height, 64);
    if (target == nullptr)
        return nullptr;
    const int channels = type == FIT_RGBAF ? 4 : 3;
    for (unsigned y = 0; y < height; ++y)
    {
        const float* from = reinterpret_cast<const float*>(FreeImage_GetScanLine(source, y));
        FIRGBA16* to = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(target, y));
        for (unsigned x = 0; x < width; ++x, from += channels)
        {
            to[x].red = float_sample_to_16(from[0]);
            to[x].green = float_sample_to_16(from[1]);
            to[x].blue = float_sample_to_16(from[2]);
            to[x].alpha = channels == 4 ? float_sample_to_16(from[3]) : 0xFFFF;
        }
    }
    return target;
}

// The bitmap in one of the working layouts: 32-bit blue, green, red, alpha;
// 64-bit red, green, blue, alpha words; or signed and complex samples kept
// as they are. Returns the bitmap itself when it is in one already, a new
// bitmap when converted, null when the conversion failed.
FIBITMAP* working_layout(FIBITMAP* bitmap)
{
    switch (FreeImage_GetImageType(bitmap))
    {
    case FIT_BITMAP:
        return FreeImage_GetBPP(bitmap) == 32 ? bitmap : FreeImage_ConvertTo32Bits(bitmap);
    case FIT_UINT16:
    case FIT_UINT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
    {
        FIBITMAP* standard = FreeImage_ConvertToStandardType(bitmap, TRUE);
        if (standard == nullptr)
            return nullptr;
        FIBITMAP* converted = FreeImage_ConvertTo32Bits(standard);
        FreeImage_Unload(standard);
        return converted;
    }
    case FIT_RGB16:
        return FreeImage_ConvertToRGBA16(bitmap);
    case FIT_RGBF:
    case FIT_RGBAF:
        return float_to_rgba16(bitmap);
    default:
        return bitmap;  // FIT_RGBA16, and FIT_INT16, FIT_INT32, FIT_COMPLEX kept
    }
}

// Little CMS converts only the four-channel layouts its transforms are made
// for: 8-bit blue, green, red, alpha and 16-bit red, green, blue, alpha.
bool colour_convertible(FIBITMAP* bitmap)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    return (type == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 32) || type == FIT_RGBA16;
}

cmsHPROFILE fallback_profile()
{
    switch (d50_fallback_profile)
    {
    case 0:
        std::cout << "Converting to sRGB." << std::endl;
        return cmsCreate_sRGBProfile();
    case 1:
        std::cout << "Converting to AdobeRGB." << std::endl;
        return image_freeimage::load_adobe_rgb_profile();
    default:
        std::cerr << "Unknown fallback profile selected. Fallback to sRGB!!!" << std::endl;
        return cmsCreate_sRGBProfile();
    }
}
}  // namespace

cmsHPROFILE image_freeimage::load_adobe_rgb_profile()
{
    initialise_icc_resources();
    QFile resource(QStringLiteral(":/data/icc/AdobeRGB1998.icc"));
    QByteArray bytes;
    if (resource.open(QIODevice::ReadOnly))
        bytes = resource.readAll();
    cmsHPROFILE profile =
        bytes.isEmpty() ? nullptr : cmsOpenProfileFromMem(bytes.constData(), static_cast<cmsUInt32Number>(bytes.size()));
    if (profile == nullptr)
        std::cout << "Couldn't load embedded AdobeRGB profile!" << std::endl;
    return profile;
}

image_freeimage::image_freeimage(const QString& path, bool, const exif_tag_map& tags)
{
    load(path, tags);
}

image_freeimage::image_freeimage(const std::string& path) : image_freeimage(QString::fromStdString(path), false, {})
{
}

image_freeimage::image_freeimage(const char* path)
    : image_freeimage(path != nullptr ? QFile::decodeName(path) : QString(), false, {})
{
}

void image_freeimage::load(const QString& path, const exif_tag_map& tags)
{
    initialise_libraries();
    // FreeImage's names are bytes; on this system file names are UTF-8.
    const QByteArray utf8_path = path.toUtf8();
    QFile file(path);
    QByteArray data;
    if (is_regular_file(path) && file.open(QIODevice::ReadOnly))
        data = file.readAll();
    if (data.isEmpty())
    {
        std::cerr << "Can't load " << path << ". The file is missing, empty or cannot be read." << std::endl;
        *this = image_freeimage();
        return;
    }
    replace_bitmap(nullptr);
    delete_transforms();
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(utf8_path.constData());
    const QString refusal = too_large_for_memory(format, memory);
    if (!refusal.isEmpty())
    {
        FreeImage_CloseMemory(memory);
        std::cerr << "Can't load " << path << ". " << refusal << std::endl;
        *this = image_freeimage();
        return;
    }
    FIBITMAP* decoded = decode(format, memory);
    FreeImage_CloseMemory(memory);
    load_decoded(decoded, path, tags);
}

void image_freeimage::loadFromData(const QByteArray& data, const exif_tag_map& tags)
{
    initialise_libraries();
    if (data.isEmpty())
    {
        *this = image_freeimage();
        return;
    }
    replace_bitmap(nullptr);
    delete_transforms();
    // FreeImage only reads the memory: the cast does not let it write.
    FIMEMORY* memory =
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(data.constData())), static_cast<DWORD>(data.size()));
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    const QString refusal = too_large_for_memory(format, memory);
    if (!refusal.isEmpty())
    {
        FreeImage_CloseMemory(memory);
        std::cerr << "Can't load image. " << refusal << std::endl;
        *this = image_freeimage();
        return;
    }
    FIBITMAP* decoded = decode(format, memory);
    FreeImage_CloseMemory(memory);
    load_decoded(decoded, QString(), tags);
}

// Everything after the decoder: path is empty for data from memory.
void image_freeimage::load_decoded(FIBITMAP* decoded, const QString& path, const exif_tag_map& tags)
{
    const QString subject = path.isEmpty() ? QStringLiteral("Image") : path;
    const QString object = path.isEmpty() ? QStringLiteral("image") : path;
    if (decoded == nullptr)
    {
        std::cerr << "Can't load " << object << ". It is not an image file that can be decoded." << std::endl;
        *this = image_freeimage();
        return;
    }
    // FreeImage keeps the bottom row first; this program the top row.
    FreeImage_FlipVertical(decoded);
    if (!supported_depth(decoded))
    {
        std::cerr << "Can't load " << object << ". Unsupported bits per pixel " << (FreeImage_GetBPP(decoded) & ~7u)
                  << std::endl;
        FreeImage_Unload(decoded);
        *this = image_freeimage();
        return;
    }
    replace_bitmap(decoded);

    // The colour profile: embedded, else named by the tags, else sRGB.
    close_profile();
    std::vector<unsigned char> profile;
    const FIICCPROFILE* embedded = FreeImage_GetICCProfile(bitmap_);
    if (holds_bytes(embedded))
    {
        const auto* first = static_cast<const unsigned char*>(embedded->data);
        profile.assign(first, first + embedded->size);
        icc_profile_ = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
        std::cout << subject << " has embedded ICC profile. Description: " << icc_profile_description(icc_profile_)
                  << std::endl;
    }
    else
    {
        std::cout << subject << " has no embedded ICC profile. Trying EXIF... ";
        const auto colour_space = tags.find(QStringLiteral("ColorSpace"));
        const auto interop_index = tags.find(QStringLiteral("InteropIndex"));
        if (colour_space == tags.end())
        {
            std::cout << "EXIF profile detection failed or not available. Assuming sRGB" << std::endl;
        }
        else if (colour_space->second == QLatin1String("Uncalibrated") && interop_index != tags.end() &&
                 interop_index->second.left(3) == QLatin1String("R03"))
        {
            std::cout << "AdobeRGB profile detected" << std::endl;
            icc_profile_ = load_adobe_rgb_profile();
            // The profile is built into the program: without it the build is broken.
            if (icc_profile_ == nullptr)
                ZEV_ASSERT(false);
        }
        else if (colour_space->second == QLatin1String("sRGB"))
        {
            std::cout << "sRGB profile detected" << std::endl;
        }
        else
        {
            std::cout << "Can't figure out color profile via EXIF! Assuming sRGB" << std::endl;
        }
        if (icc_profile_ == nullptr)
            icc_profile_ = cmsCreate_sRGBProfile();
        const cmsHPROFILE icc_profile = icc_profile_;
        ZEV_ASSERT(icc_profile);
        profile = profile_bytes(icc_profile_);
    }

    FIBITMAP* working = working_layout(bitmap_);
    if (working == nullptr)
    {
        std::cerr << "Can't load " << object << ". Its pixels cannot be converted." << std::endl;
        *this = image_freeimage();
        return;
    }
    if (working != bitmap_)
        replace_bitmap(working);
    if (!profile.empty())
        FreeImage_CreateICCProfile(bitmap_, profile.data(), static_cast<long>(profile.size()));

    if (icc_profile_ != nullptr && !has_d50_illuminant())
    {
        std::cout << "Profile does NOT have a D50 illuminant. ";
        cmsHPROFILE fallback = fallback_profile();
        create_transform(icc_profile_, fallback, 0);
        if (transform_ != nullptr && colour_convertible(bitmap_))
        {
            cmsDoTransformLineStride(transform_, bits(), bits(), static_cast<cmsUInt32Number>(width()),
                                     static_cast<cmsUInt32Number>(height()), static_cast<cmsUInt32Number>(pitch()),
                                     static_cast<cmsUInt32Number>(pitch()), static_cast<cmsUInt32Number>(planes()),
                                     static_cast<cmsUInt32Number>(planes()));
            set_profile(fallback);
        }
        else
        {
            std::cout << "The pixels cannot be converted; they keep their own profile." << std::endl;
        }
        if (fallback != nullptr)
            cmsCloseProfile(fallback);
    }

    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    create_transform(icc_profile_, srgb, 0);
    cmsCloseProfile(srgb);
}
}  // namespace zev
