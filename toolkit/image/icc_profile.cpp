/*
 * Gives a FreeImage-backed image its colour profile and the transforms built from it, and runs
 * transforms over pixels in place. Both ways of setting a profile end in adopt_profile, which
 * embeds the bytes, opens them and builds a transform to sRGB and one back, falling back to sRGB
 * itself when the profile is refused. build_transforms also remembers the profile bytes and flags,
 * so that match_transforms_to_depth can build the pair again once the pixel size has changed. The
 * apply functions take the transform as an argument and accept only 4-byte pixels.
 */
#include "toolkit/image/icc_profile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>
#include <vector>

#include <FreeImage.h>

#include "toolkit/core/assert.h"
#include "toolkit/core/exception.h"
#include "toolkit/core/qt_stream.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"

namespace zev
{
namespace
{
// An ICC header is 128 bytes; the illuminant lies at bytes 68 to 79.
constexpr std::size_t icc_header_size = 128;
constexpr std::size_t illuminant_offset = 68;

// Assembled byte by byte, so neither the host's byte order nor the pointer's alignment matters.
// The bytes 00 00 F6 D6 give 63190.
uint32_t read_big_endian_32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// A record without data or with size 0 counts as no profile, just like a null pointer.
bool holds_bytes(const FIICCPROFILE* profile)
{
    return profile != nullptr && profile->data != nullptr && profile->size > 0;
}

cmsUInt32Number transform_format(int bits_per_pixel)
{
    // 64-bit images hold red, green, blue, alpha (FreeImage's FIRGBA16), not
    // the blue-first order of the 32-bit ones.
    return bits_per_pixel > 32 ? TYPE_RGBA_16 : TYPE_BGRA_8;
}

// Whether a transform reads and writes 4-byte pixels, the size of the pixels
// it is about to be run over in place.
bool converts_four_byte_pixels(cmsHTRANSFORM transform)
{
    // Colour and extra channels are added up: TYPE_BGRA_8 has 3 and 1 and passes, while
    // TYPE_RGBA_16 fails on its 2 bytes per sample. Planar data fails because its samples do not
    // lie together as pixels.
    const auto four_bytes = [](cmsUInt32Number format) {
        return T_BYTES(format) == 1 && T_PLANAR(format) == 0 && T_CHANNELS(format) + T_EXTRA(format) == 4;
    };
    return four_bytes(cmsGetTransformInputFormat(transform)) && four_bytes(cmsGetTransformOutputFormat(transform));
}

// Called before the first pixel is converted, so the exception leaves the image unchanged.
void refuse_unless_four_byte(cmsHTRANSFORM transform)
{
    if (!converts_four_byte_pixels(transform))
        throw exception("ERROR: apply_icc_profile needs a transform built for 4 bytes per pixel.");
}
}  // namespace

// 0x12345678 becomes 0x78563412; a second call restores the value.
uint32_t byte_swap_32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// The sign is split off so that shift and mask work on an unsigned magnitude. For -98304 the
// magnitude is 0x18000, that is 1 + 32768 / 65536, and the result is -1.5.
double s15fixed16_to_double(int32_t value)
{
    const int sign = value < 0 ? -1 : 1;
    // Negated as unsigned because the lowest int32_t has no positive counterpart; it gives
    // 2147483648 here and -32768.0 in the end.
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return sign * (static_cast<double>(magnitude >> 16) + static_cast<double>(magnitude & 0xFFFFu) / 65536.0);
}

// Rounds to the nearest step, halves upward: 0.9642 becomes 63190. The value must lie within the
// format's range, from -32768 to just under 32768, as converting a larger result to int32_t is
// undefined.
int32_t double_to_s15fixed16(double value)
{
    return static_cast<int32_t>(std::floor(value * 65536.0 + 0.5));
}

QString icc_profile_info(cmsHPROFILE profile, cmsInfoType info)
{
    if (profile == nullptr)
        return {};
    // With a null buffer the call only reports the size needed; the second call fetches the text.
    const cmsUInt32Number bytes = cmsGetProfileInfo(profile, info, "en", "US", nullptr, 0);
    if (bytes == 0)
        return {};
    // Little CMS writes wchar_t, which is 32 bits here; the size is in bytes.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (cmsGetProfileInfo(profile, info, "en", "US", text.data(), bytes) == 0)
        return {};
    // The buffer is one element longer than needed and filled with zeros, so there is a NUL to cut
    // at even if the text came without one.
    const QString whole = QString::fromWCharArray(text.data(), static_cast<int>(text.size()));
    const int end = whole.indexOf(QChar(0));
    return end < 0 ? whole : whole.left(end);
}

QString icc_profile_description(cmsHPROFILE profile)
{
    return icc_profile_info(profile, cmsInfoDescription);
}

// ---- the profile and transforms of a FreeImage-backed image ----

QByteArray image_freeimage::bytes_of(cmsHPROFILE profile) const
{
    // For the image's own open profile the embedded bytes are returned as they stand, instead of
    // writing the profile out again.
    const FIICCPROFILE* embedded = icc_profile_data();
    if (profile != nullptr && profile == icc_profile_ && holds_bytes(embedded))
        return QByteArray(static_cast<const char*>(embedded->data), static_cast<int>(embedded->size));
    return colour_transforms::profile_bytes(profile);
}

// Takes the bytes by value, since sRGB may replace them. The loop needs at most two rounds: the
// given profile, then sRGB, which ends it even if its transforms are refused too.
void image_freeimage::adopt_profile(QByteArray bytes, const QString& subject)
{
    const QString too_large = colour_transforms::size_refusal(bytes.size());
    if (!too_large.isEmpty())
    {
        std::cerr << subject << "'s colour profile is not used: " << too_large << ". It is taken as sRGB."
                  << std::endl;
        bytes = colour_transforms::srgb_bytes();
    }
    for (;;)
    {
        // Embedded and open profile are replaced together from the same bytes; bytes_of relies on
        // this when it returns one for the other.
        if (bitmap_ != nullptr)
            FreeImage_CreateICCProfile(bitmap_, bytes.data(), static_cast<long>(bytes.size()));
        close_profile();
        icc_profile_ = cmsOpenProfileFromMem(bytes.constData(), static_cast<cmsUInt32Number>(bytes.size()));
        const QString refusal = build_transforms(bytes, colour_transforms::srgb_bytes(), 0);
        if (refusal.isEmpty() || bytes == colour_transforms::srgb_bytes())
            return;
        std::cerr << subject << " is taken as sRGB." << std::endl;
        bytes = colour_transforms::srgb_bytes();
    }
}

void image_freeimage::set_icc_profile(const FIICCPROFILE* profile)
{
    // Without a bitmap or without profile bytes the call removes the profile instead of setting
    // one.
    if (bitmap_ == nullptr || !holds_bytes(profile))
    {
        if (bitmap_ != nullptr)
            FreeImage_DestroyICCProfile(bitmap_);
        close_profile();
        return;
    }
    // The record may be this bitmap's own, which embedding replaces: keep the
    // bytes apart first.
    adopt_profile(QByteArray(static_cast<const char*>(profile->data), static_cast<int>(profile->size)),
                  QStringLiteral("The picture"));
}

// If other carries no profile bytes, this image loses its own profile.
void image_freeimage::set_icc_profile(const image_freeimage& other)
{
    set_icc_profile(other.icc_profile_data());
}

void image_freeimage::set_profile(cmsHPROFILE profile)
{
    if (profile == nullptr)
    {
        close_profile();
        if (bitmap_ != nullptr)
            FreeImage_DestroyICCProfile(bitmap_);
        return;
    }
    // Only the bytes are used further: adopt_profile opens a handle of its own from them and does
    // not keep the caller's.
    const QByteArray bytes = colour_transforms::profile_bytes(profile);
    // Nothing has been changed at this point, so the image keeps its present profile and
    // transforms.
    if (bytes.isEmpty())
    {
        std::cerr << "set_profile: the profile cannot be written" << std::endl;
        return;
    }
    // Without a bitmap there is nothing to embed into; the open profile and
    // the transforms still follow the argument.
    adopt_profile(bytes, QStringLiteral("The picture"));
}

void image_freeimage::create_transform(cmsHPROFILE from, cmsHPROFILE to, cmsUInt32Number flags)
{
    // Done before the checks, so a null profile leaves the image without transforms rather than
    // with the old ones.
    delete_transforms();
    if (from == nullptr)
    {
        std::cerr << "create_transform" << " from_profile is nullptr. Can't create transform!" << std::endl;
        return;
    }
    if (to == nullptr)
    {
        std::cerr << "create_transform" << " to_profile is nullptr. Can't create transform!" << std::endl;
        return;
    }
    build_transforms(bytes_of(from), bytes_of(to), flags);
}

QString image_freeimage::build_transforms(const QByteArray& from, const QByteArray& to, cmsUInt32Number flags)
{
    // This clears transform_from_ and transform_to_, so from and to must not refer to those
    // members; match_transforms_to_depth passes copies.
    delete_transforms();
    // Input and output share one format because the pixels are converted in place.
    const cmsUInt32Number format = transform_format(bits_per_pixel());
    const colour_transforms::outcome forward =
        colour_transforms::shared({from, to, format, format, INTENT_PERCEPTUAL, flags});
    // A profile refused one way is not tried the other way.
    const colour_transforms::outcome reverse =
        forward.refusal.isEmpty() ? colour_transforms::shared({to, from, format, format, INTENT_PERCEPTUAL, flags})
                                  : colour_transforms::outcome{};
    transform_ = forward.transform;
    transform_reverse_ = reverse.transform;
    if (transform_ == nullptr)
        std::cerr << "create_transform" << " failed to create icc_profile_transform!" << std::endl;
    if (transform_reverse_ == nullptr)
        std::cerr << "create_transform" << " failed to create icc_profile_transform_reverse!" << std::endl;
    // One direction is enough to remember the inputs. If both are missing, the fields stay empty
    // as delete_transforms left them.
    if (transform_ != nullptr || transform_reverse_ != nullptr)
    {
        transform_from_ = from;
        transform_to_ = to;
        transform_flags_ = flags;
    }
    // An empty result means neither direction was refused.
    return forward.refusal.isEmpty() ? reverse.refusal : forward.refusal;
}

void image_freeimage::match_transforms_to_depth()
{
    // Either direction will do, since both are built with the same format.
    const cmsHTRANSFORM built = transform_ != nullptr ? transform_.get() : transform_reverse_.get();
    if (bitmap_ == nullptr || built == nullptr)
        return;
    // Little CMS marks optimised transforms in the format word; the layout is the rest.
    const cmsUInt32Number layout = cmsGetTransformInputFormat(built) & ~cmsUInt32Number(OPTIMIZED_SH(1));
    // An image that went from 32 to 64 bits has TYPE_BGRA_8 here against TYPE_RGBA_16 and goes on
    // to rebuild; one that kept its layout keeps its transforms.
    if (layout == transform_format(bits_per_pixel()))
        return;
    // Transforms for other samples would read and write past the pixels.
    const QByteArray from = transform_from_;
    const QByteArray to = transform_to_;
    // Without the bytes of both profiles nothing can be rebuilt, and the unfitting transforms are
    // dropped.
    if (!from.isEmpty() && !to.isEmpty())
        build_transforms(from, to, transform_flags_);
    else
        delete_transforms();
}

void image_freeimage::create_transform(cmsHPROFILE to)
{
    create_transform(icc_profile_, to, 0);
}

// The flag makes Little CMS pass the colours through unconverted, so the profile serves as both
// ends.
void image_freeimage::create_null_transform()
{
    create_transform(icc_profile_, icc_profile_, cmsFLAGS_NULLTRANSFORM);
}

// The remembered bytes and flags describe the transforms and are cleared with them.
void image_freeimage::delete_transforms()
{
    transform_.reset();
    transform_reverse_.reset();
    transform_from_.clear();
    transform_to_.clear();
    transform_flags_ = 0;
}

// Compares the header's X, Y and Z, 4 bytes each, as fixed-point integers, so no tolerance is
// needed: an X of 0.9642 must read exactly 63190. A profile shorter than its header gives false.
bool image_freeimage::has_d50_illuminant() const
{
    const FIICCPROFILE* profile = icc_profile_data();
    if (icc_profile_ == nullptr || !holds_bytes(profile) || profile->size < icc_header_size)
        return false;
    const auto* illuminant = static_cast<const unsigned char*>(profile->data) + illuminant_offset;
    const cmsCIEXYZ* d50 = cmsD50_XYZ();
    return read_big_endian_32(illuminant) == static_cast<uint32_t>(double_to_s15fixed16(d50->X)) &&
           read_big_endian_32(illuminant + 4) == static_cast<uint32_t>(double_to_s15fixed16(d50->Y)) &&
           read_big_endian_32(illuminant + 8) == static_cast<uint32_t>(double_to_s15fixed16(d50->Z));
}

// ---- converting the pixels of a value ----

namespace detail
{
void apply_icc_profile(image_freeimage& image, cmsHTRANSFORM transform)
{
    if (image.bitmap() == nullptr)
        return;
    const auto bytes_per_pixel = [&image] { return image.bytes_per_pixel(); };
    ZEV_ASSERT(bytes_per_pixel()==4);
    if (transform == nullptr)
    {
        std::cerr << "apply_icc_profile" << " No icc_profile_transform" << std::endl;
        return;
    }
    refuse_unless_four_byte(transform);
    const cmsUInt32Number pitch = static_cast<cmsUInt32Number>(image.pitch());
    const cmsUInt32Number planes = static_cast<cmsUInt32Number>(image.planes());
    // The pitch is passed as the line stride both ways, so padding at the row ends is stepped
    // over.
    cmsDoTransformLineStride(transform, image.bits(), image.bits(), static_cast<cmsUInt32Number>(image.width()),
                             static_cast<cmsUInt32Number>(image.height()), pitch, pitch, planes, planes);
}

void apply_icc_profile(image_crossbreed& image, cmsHTRANSFORM transform, QRect rect)
{
    if (image.isNull())
        return;
    const auto bytes_per_pixel = [&image] { return image.bytes_per_pixel(); };
    ZEV_ASSERT(bytes_per_pixel()==4);
    std::cerr << "apply_icc_profile" << " " << rect.left() << ":" << rect.top() << " " << rect.width() << "x"
              << rect.height();
    if (transform == nullptr)
    {
        std::cerr << " No icc_profile_transform" << std::endl;
        return;
    }
    std::cerr << std::endl;
    refuse_unless_four_byte(transform);
    // The rectangle may reach past the image: 20 x 20 at (90, 90) in a 100 x 100 image converts 10
    // x 10 pixels.
    const QRect inside = rect.intersected(image.rect());
    if (inside.isEmpty())
        return;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
    {
        // scan_line detaches: pixels shared with another value stay untouched.
        pixel_argb* first = image.scan_line(y) + inside.left();
        // One call per row, because the call expects its pixels side by side and the rectangle may
        // be narrower than the image.
        cmsDoTransform(transform, first, first, static_cast<cmsUInt32Number>(inside.width()));
    }
}
}  // namespace detail
}  // namespace zev
