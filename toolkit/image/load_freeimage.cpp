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
#include "toolkit/image/block_pool.h"
#include "toolkit/image/colour_transforms.h"
#include "toolkit/image/decode_destination.h"
#include "toolkit/image/decode_fallback_impl.h"
#include "toolkit/image/decode_jpeg_impl.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/icc_profile.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/load.h"
#include "toolkit/image/own_tags.h"
#include "toolkit/image/picture_file.h"
#include "toolkit/image/picture_header.h"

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

bool profile_holds_bytes(const FIICCPROFILE* profile)
{
    return profile != nullptr && profile->data != nullptr && profile->size > 0;
}

std::vector<unsigned char> freeimage_profile_bytes(cmsHPROFILE profile)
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

FIBITMAP* decode_with_freeimage(FREE_IMAGE_FORMAT format, FIMEMORY* memory)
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

// FreeImage's decoder, and for the layouts its TIFF reader refuses (2-bit
// samples) libtiff's own reader; colour and grey JPEGs straight into the
// working layout, top row first, over a block of the block pool (block). A
// picture refused for its size leaves a reason in refusal.
FIBITMAP* decode_memory(FREE_IMAGE_FORMAT format, FIMEMORY* memory, const QByteArray& data, QString& refusal,
                 unsigned char*& block)
{
    block = nullptr;
    if (format == FIF_JPEG)
    {
        FIBITMAP* upright = decode_jpeg::decode_upright(reinterpret_cast<const unsigned char*>(data.constData()),
                                                        std::size_t(data.size()), block);
        if (upright != nullptr)
            return upright;
    }
    FIBITMAP* decoded = decode_with_freeimage(format, memory);
    if (decoded == nullptr && format == FIF_TIFF)
        decoded = decode_fallback::decode_tiff(reinterpret_cast<const unsigned char*>(data.constData()),
                                               std::size_t(data.size()), refusal);
    if (decoded != nullptr && format == FIF_PNG)
        decode_fallback::complete_png(decoded, data);
    // Whatever its header said, a picture of plain rows larger than its data
    // was filled with black past the end: it is refused as cut short.
    if (decoded != nullptr)
    {
        refusal = rows_refusal(format, FreeImage_GetWidth(decoded), FreeImage_GetHeight(decoded),
                               FreeImage_GetBPP(decoded), std::size_t(data.size()));
        if (!refusal.isEmpty())
        {
            FreeImage_Unload(decoded);
            return nullptr;
        }
    }
    return decoded;
}

// The depths the layouts below start from: palette and grey pictures of 1,
// 2 and 4 bits are expanded like the 8-bit ones.
bool supported_depth(FIBITMAP* bitmap)
{
    const unsigned bits = FreeImage_GetBPP(bitmap);
    for (unsigned allowed : {1u, 2u, 4u, 8u, 16u, 24u, 32u, 48u, 64u, 96u, 128u})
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
// 64-bit red, green, blue, alpha words (16-bit grey and colour); or signed and complex samples kept
// as they are. Returns the bitmap itself when it is in one already, a new
// bitmap when converted, null when the conversion failed.
FIBITMAP* working_layout(FIBITMAP* bitmap)
{
    switch (FreeImage_GetImageType(bitmap))
    {
    case FIT_BITMAP:
        return FreeImage_GetBPP(bitmap) == 32 ? bitmap : FreeImage_ConvertTo32Bits(bitmap);
    case FIT_UINT16:
        // 16-bit grey keeps its 16 bits, as 16-bit colour does.
        return FreeImage_ConvertToRGBA16(bitmap);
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

void image_freeimage::load(const QString& path, const exif_tag_map& tags, picture_identity* read)
{
    if (read != nullptr)
        *read = picture_identity();
    // Files from outside are decoded by the decoder process, which runs this
    // same function.
    if (decoder::load_photo(*this, path, nullptr, tags, read))
        return;
    initialise_libraries();
    // FreeImage's names are bytes; on this system file names are UTF-8.
    const QByteArray utf8_path = path.toUtf8();
    QByteArray data;
    load_refusal unreadable;
    picture_identity source;
    if (!read_picture_file(path, data, unreadable, &source))
    {
        report_load_failure(QStringLiteral("Can't load %1. %2").arg(path, unreadable.sentence));
        *this = image_freeimage();
        return;
    }
    replace_bitmap(nullptr);
    delete_transforms();
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(utf8_path.constData());
    const QString refusal =
        picture_refusal(reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()), format);
    if (!refusal.isEmpty())
    {
        FreeImage_CloseMemory(memory);
        report_load_failure(QStringLiteral("Can't load %1. %2").arg(path, refusal));
        *this = image_freeimage();
        return;
    }
    QString decoder_refusal;
    unsigned char* block = nullptr;
    FIBITMAP* decoded = decode_memory(format, memory, data, decoder_refusal, block);
    FreeImage_CloseMemory(memory);
    if (!decoder_refusal.isEmpty())
    {
        report_load_failure(QStringLiteral("Can't load %1. %2").arg(path, decoder_refusal));
        *this = image_freeimage();
        return;
    }
    load_decoded(decoded, block, path, tags);
    if (read != nullptr && is_valid())
        *read = source;
}

void image_freeimage::loadFromData(const QByteArray& data, const exif_tag_map& tags)
{
    initialise_libraries();
    if (data.isEmpty())
    {
        *this = image_freeimage();
        return;
    }
    if (decoder::load_photo(*this, QString(), &data, tags))
        return;
    replace_bitmap(nullptr);
    delete_transforms();
    // FreeImage only reads the memory: the cast does not let it write.
    FIMEMORY* memory =
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(data.constData())), static_cast<DWORD>(data.size()));
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    const QString refusal =
        picture_refusal(reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()), format);
    if (!refusal.isEmpty())
    {
        FreeImage_CloseMemory(memory);
        std::cerr << "Can't load image. " << refusal << std::endl;
        *this = image_freeimage();
        return;
    }
    QString decoder_refusal;
    unsigned char* block = nullptr;
    FIBITMAP* decoded = decode_memory(format, memory, data, decoder_refusal, block);
    FreeImage_CloseMemory(memory);
    if (!decoder_refusal.isEmpty())
    {
        std::cerr << "Can't load image. " << decoder_refusal << std::endl;
        *this = image_freeimage();
        return;
    }
    load_decoded(decoded, block, QString(), tags);
}

// Everything after the decoder: path is empty for data from memory.
void image_freeimage::load_decoded(FIBITMAP* decoded, unsigned char* block, const QString& path,
                                   const exif_tag_map& tags)
{
    const QString subject = path.isEmpty() ? QStringLiteral("Image") : path;
    const QString object = path.isEmpty() ? QStringLiteral("image") : path;
    if (decoded == nullptr)
    {
        report_load_failure(QStringLiteral("Can't load %1. It is not an image file that can be decoded.").arg(object));
        *this = image_freeimage();
        return;
    }
    // FreeImage keeps the bottom row first; this program the top row, as
    // the pixels over a block come.
    if (block == nullptr && FreeImage_HasPixels(decoded))
        FreeImage_FlipVertical(decoded);
    if (!supported_depth(decoded))
    {
        std::cerr << "Can't load " << object << ". Unsupported bits per pixel " << FreeImage_GetBPP(decoded)
                  << std::endl;
        FreeImage_Unload(decoded);
        block_pool::give_back(block);
        *this = image_freeimage();
        return;
    }
    replace_bitmap(decoded);
    pixels_ = block;

    // The colour profile: embedded, else named by the tags, else sRGB.
    close_profile();
    std::vector<unsigned char> profile;
    const FIICCPROFILE* embedded = FreeImage_GetICCProfile(bitmap_);
    if (profile_holds_bytes(embedded) && !colour_transforms::size_refusal(embedded->size).isEmpty())
    {
        std::cerr << subject << "'s colour profile is not used: " << colour_transforms::size_refusal(embedded->size)
                  << ". It is taken as sRGB." << std::endl;
        FreeImage_DestroyICCProfile(bitmap_);
        embedded = nullptr;
    }
    if (profile_holds_bytes(embedded))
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
        if (colour_space == tags.end())
        {
            std::cout << "EXIF profile detection failed or not available. Assuming sRGB" << std::endl;
        }
        else if (tags_name_adobe_rgb(tags))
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
        profile = freeimage_profile_bytes(icc_profile_);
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
        QString refusal;
        if (fallback != nullptr)
            refusal = build_transforms(bytes_of(icc_profile_), bytes_of(fallback), 0);
        else
            create_transform(icc_profile_, fallback, 0);
        if (!refusal.isEmpty())
        {
            // The pixels cannot be converted from a profile that is not used.
            std::cerr << subject << " is taken as sRGB." << std::endl;
            adopt_profile(colour_transforms::srgb_bytes(), subject);
        }
        else if (transform_ != nullptr && colour_convertible(bitmap_))
        {
            const auto convert = [this](unsigned char* rows, int count) {
                cmsDoTransformLineStride(transform_.get(), rows, rows, static_cast<cmsUInt32Number>(width()),
                                         static_cast<cmsUInt32Number>(count), static_cast<cmsUInt32Number>(pitch()),
                                         static_cast<cmsUInt32Number>(pitch()), static_cast<cmsUInt32Number>(planes()),
                                         static_cast<cmsUInt32Number>(planes()));
            };
            // A photo whose rows went to the program's file is converted there.
            if (FreeImage_HasPixels(bitmap_))
                convert(bits(), height());
            else if (!decode_destination::rewrite_in_bands(std::size_t(pitch()), height(), convert))
            {
                std::cerr << "Can't load " << object << ". Its pixels could not be converted in place." << std::endl;
                if (fallback != nullptr)
                    cmsCloseProfile(fallback);
                *this = image_freeimage();
                return;
            }
            set_profile(fallback);
        }
        else
        {
            std::cout << "The pixels cannot be converted; they keep their own profile." << std::endl;
        }
        if (fallback != nullptr)
            cmsCloseProfile(fallback);
    }

    adopt_profile(bytes_of(icc_profile_), subject);
}
}  // namespace zev
