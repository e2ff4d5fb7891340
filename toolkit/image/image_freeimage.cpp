/*
 * Keeps a FreeImage bitmap, the pool block its pixels may lie in, an open colour profile and two
 * transforms together as one value. New large bitmaps of 8 or 32 bits wrap a recycled block, with
 * FreeImage's own allocation as the fallback; clones and depth conversions own their pixels.
 * Conversions build the new bitmap from the old one first, then hand it to replace_bitmap(), which
 * unloads the old, gives its block back and refits the transforms. Moves swap the whole state,
 * copies clone it, and share_pixels_of() puts a second header over one block. The libraries are
 * started before the first bitmap is made.
 */
#include "toolkit/image/image_freeimage.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include <QString>

#include <FreeImage.h>

#include "toolkit/core/assert.h"
#include "toolkit/image/block_pool.h"

namespace zev
{
namespace
{
// The last message FreeImage gave on each thread, so that a caller can say why
// its own call failed.
thread_local QString last_freeimage_message;

void freeimage_error_handler(FREE_IMAGE_FORMAT format, const char* message)
{
    last_freeimage_message = QString::fromUtf8(message ? message : "");
    const char* name = "Unknown";
    if (format != FIF_UNKNOWN)
    {
        name = FreeImage_GetFormatFromFIF(format);
        // Streaming a null char pointer is undefined behaviour, so a format that FreeImage cannot
        // name prints as an empty name.
        if (name == nullptr)
            name = "";
    }
    std::cerr << std::endl
              << "FreeImage Error (fif=" << static_cast<int>(format) << ", format=" << name << " Format): '"
              << (message ? message : "") << "'" << std::endl;
}

// Only prints: Little CMS errors never reach last_library_message(), which holds FreeImage's
// messages alone.
void lcms_error_handler(cmsContext, cmsUInt32Number code, const char* text)
{
    std::cerr << "LCMS2 Error (" << code << "): " << (text ? text : "") << std::endl;
}

void deinitialise_freeimage()
{
    FreeImage_DeInitialise();
}

// FreeImage keeps row pitches and sizes in 32-bit unsigned numbers; sizes that
// would overflow them are refused before the library sees them.
bool allocatable(int width, int height, int bits_per_pixel)
{
    if (width <= 0 || height <= 0)
        return false;
    // Rows are rounded up to whole 4-byte units: 5 grey pixels are 40 bits, (40 + 31) / 32 = 2
    // units, so 8 bytes. The cast comes first because width times depth can pass the range of int.
    const int64_t pitch = (static_cast<int64_t>(width) * bits_per_pixel + 31) / 32 * 4;
    // pitch() and the wrapping calls carry the pitch as an int. At 32 bits the widest row let
    // through is 536870911 pixels, 2147483644 bytes.
    if (pitch > std::numeric_limits<int>::max())
        return false;
    return pitch * height <= std::numeric_limits<int64_t>::max() / 2;
}

FIBITMAP* allocate_bitmap(int width, int height, int bits_per_pixel)
{
    image_freeimage::initialise_libraries();
    if (!allocatable(width, height, bits_per_pixel))
        return nullptr;
    if (bits_per_pixel == 32)
        return FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    return FreeImage_Allocate(width, height, bits_per_pixel);
}

// A bitmap of 8 (grey) or 32 bits per pixel laid out as FreeImage_Allocate
// lays it out, whose pixels are a recycled block, left unset; null when the
// image is too small to be worth it or nothing could be made.
FIBITMAP* wrap_recycled_block(int width, int height, int bits_per_pixel, unsigned char*& block)
{
    // Cleared before any early return, so that a null result always comes with a null block and
    // the caller's pixels_ never points at memory it does not hold.
    block = nullptr;
    // The sized constructors reach FreeImage only through make_bitmap(), so for them the libraries
    // start here.
    image_freeimage::initialise_libraries();
    if (!allocatable(width, height, bits_per_pixel))
        return nullptr;
    const int64_t pitch = (static_cast<int64_t>(width) * bits_per_pixel + 31) / 32 * 4;
    const int64_t bytes = pitch * height;
    if (static_cast<uint64_t>(bytes) < block_pool::image_bytes)
        return nullptr;
    // Running out of memory becomes a null result, which sends make_bitmap() on to
    // allocate_bitmap(); no exception leaves the constructors this way.
    try
    {
        block = block_pool::take(static_cast<std::size_t>(bytes));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    const bool colour = bits_per_pixel == 32;
    FIBITMAP* made = FreeImage_ConvertFromRawBitsEx(FALSE, block, FIT_BITMAP, width, height, static_cast<int>(pitch),
                                                    static_cast<unsigned>(bits_per_pixel),
                                                    colour ? FI_RGBA_RED_MASK : 0, colour ? FI_RGBA_GREEN_MASK : 0,
                                                    colour ? FI_RGBA_BLUE_MASK : 0, FALSE);
    if (made == nullptr)
    {
        block_pool::give_back(block);
        block = nullptr;
    }
    return made;
}

// FreeImage returns a record even for a bitmap without a profile, with null data, hence the checks
// on data and size. A null target is accepted because the conversions pass their result on
// unchecked. The bytes are copied, so the source may be unloaded afterwards.
void copy_embedded_profile(FIBITMAP* from, FIBITMAP* to)
{
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(from);
    if (to != nullptr && profile != nullptr && profile->data != nullptr && profile->size > 0)
        FreeImage_CreateICCProfile(to, profile->data, static_cast<long>(profile->size));
}
}  // namespace

void image_freeimage::initialise_libraries()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait until it has finished, so none goes on with
    // the libraries half started.
    std::call_once(once, [] {
        // Local plugins only: nothing is loaded from outside the library.
        FreeImage_Initialise(TRUE);
        FreeImage_SetOutputMessage(freeimage_error_handler);
        cmsSetLogErrorHandler(lcms_error_handler);
        std::atexit(deinitialise_freeimage);
    });
}

QString image_freeimage::last_library_message()
{
    return last_freeimage_message;
}

void image_freeimage::clear_last_library_message()
{
    last_freeimage_message.clear();
}

image_freeimage::image_freeimage()
{
    initialise_libraries();
}

// Overwrites bitmap_ and pixels_ without releasing them, so it may be called only on an image that
// holds no bitmap. When both attempts fail the image stays empty.
void image_freeimage::make_bitmap(int width, int height, int bits_per_pixel)
{
    bitmap_ = wrap_recycled_block(width, height, bits_per_pixel, pixels_);
    if (bitmap_ == nullptr)
        bitmap_ = allocate_bitmap(width, height, bits_per_pixel);
}

image_freeimage image_freeimage::with_unset_pixels(int width, int height, int bytes_per_pixel)
{
    image_freeimage made;
    made.make_bitmap(width, height, bytes_per_pixel == 1 ? 8 : 32);
    return made;
}

image_freeimage::image_freeimage(int width, int height)
{
    make_bitmap(width, height, 32);
    // Only a recycled block needs clearing, as it still holds old pixels; FreeImage_Allocate hands
    // out zeroed ones. The product is taken in size_t because 30000 x 30000 pixels make 3600000000
    // bytes, too many for an int.
    if (bitmap_ != nullptr && pixels_ != nullptr)
        std::memset(pixels_, 0, static_cast<std::size_t>(pitch()) * static_cast<std::size_t>(height));
}

image_freeimage::image_freeimage(int width, int height, unsigned char value)
{
    make_bitmap(width, height, 8);
    if (bitmap_ == nullptr)
        return;
    // Fills width bytes of each row, not the whole pitch: at width 5 the 3 padding bytes of a
    // recycled block keep whatever they held.
    for (int y = 0; y < height; ++y)
        std::memset(scan_line(y), value, static_cast<std::size_t>(width));
}

image_freeimage::image_freeimage(int width, int height, const pixel_w& value) : image_freeimage(width, height, value[0])
{
}

image_freeimage::image_freeimage(int width, int height, const pixel_argb& value)
{
    make_bitmap(width, height, 32);
    if (bitmap_ == nullptr)
        return;
    for (int y = 0; y < height; ++y)
    {
        pixel_argb* row = reinterpret_cast<pixel_argb*>(scan_line(y));
        std::fill_n(row, width, value);
    }
}

image_freeimage::image_freeimage(FIBITMAP* adopted) : bitmap_(adopted)
{
    initialise_libraries();
}

// The constructor leaves pixels_ null, which marks a bitmap that owns its pixels. Setting it
// afterwards passes the block to the image, and replace_bitmap() then gives it back.
image_freeimage image_freeimage::adopt(FIBITMAP* bitmap, unsigned char* pool_block)
{
    image_freeimage made(bitmap);
    made.pixels_ = pool_block;
    return made;
}

image_freeimage::image_freeimage(const image_freeimage& other)
    : bitmap_(other.bitmap_ ? FreeImage_Clone(other.bitmap_) : nullptr)
{
    adopt_embedded_profile();
}

void image_freeimage::adopt_embedded_profile()
{
    // The transforms are the ones the source's profile has already had built.
    const FIICCPROFILE* profile = icc_profile_data();
    // Without profile bytes nothing is opened or built. Both callers work on a freshly made image,
    // which then simply has no profile and no transforms.
    if (profile != nullptr && profile->data != nullptr && profile->size > 0)
        adopt_profile(QByteArray(static_cast<const char*>(profile->data), static_cast<int>(profile->size)),
                      QStringLiteral("The picture"));
}

void image_freeimage::share_pixels_of(const image_freeimage& owner)
{
    // An image that already shares the block is left entirely as it is, its profile and transforms
    // included.
    if (this == &owner || shares_pixels_with(owner))
        return;
    // Only a pool block laid out as wrap_recycled_block lays it out can be
    // wrapped again as it is.
    const int depth = owner.bits_per_pixel();
    const bool wrappable = owner.pixels_ != nullptr && FreeImage_GetBits(owner.bitmap_) == owner.pixels_ &&
                           FreeImage_GetImageType(owner.bitmap_) == FIT_BITMAP && (depth == 8 || depth == 32);
    // A successful share() adds a hold on the block that this function must pass on or give back.
    // It is asked only once the layout is known to fit, so the copying fallback here owes nothing.
    if (!wrappable || !block_pool::share(owner.pixels_))
    {
        *this = owner;
        return;
    }
    FIBITMAP* header = FreeImage_ConvertFromRawBitsEx(
        FALSE, owner.pixels_, FIT_BITMAP, owner.width(), owner.height(), owner.pitch(), static_cast<unsigned>(depth),
        FreeImage_GetRedMask(owner.bitmap_), FreeImage_GetGreenMask(owner.bitmap_),
        FreeImage_GetBlueMask(owner.bitmap_), FALSE);
    if (header == nullptr)
    {
        // No header took over the hold gained above, so it is dropped before falling back to a
        // copy; otherwise the block would never be released.
        block_pool::give_back(owner.pixels_);
        *this = owner;
        return;
    }
    // The new header knows only the pixels. The profile has to be embedded before
    // adopt_embedded_profile() looks for it in the bitmap.
    copy_embedded_profile(owner.bitmap_, header);
    image_freeimage view = adopt(header, owner.pixels_);
    view.adopt_embedded_profile();
    // The finished view moves in whole, and the previous bitmap, block and profile are released
    // when the local object goes out of scope.
    swap(view);
}

bool image_freeimage::shares_pixels_with(const image_freeimage& other) const
{
    // Two images that own their pixels both have a null pixels_, which must not count as sharing.
    return pixels_ != nullptr && pixels_ == other.pixels_;
}

image_freeimage& image_freeimage::operator=(const image_freeimage& other)
{
    if (this == &other)
        return *this;
    // The image type is compared as well as the depth, because equal depths can hold different
    // samples: 32 bits may be four colour bytes or one float.
    const bool same_shape = bitmap_ != nullptr && other.bitmap_ != nullptr &&
                            bits_per_pixel() == other.bits_per_pixel() &&
                            FreeImage_GetImageType(bitmap_) == FreeImage_GetImageType(other.bitmap_) &&
                            width() == other.width() && height() == other.height();
    // Copying rows into a shared block would change the other image too, so a shared one takes the
    // clone path even at the same shape.
    if (same_shape && !block_pool::shared(pixels_))
    {
        const std::size_t row_bytes = FreeImage_GetLine(bitmap_);
        for (int y = 0; y < height(); ++y)
            std::memcpy(scan_line(y), other.scan_line(y), row_bytes);
    }
    else
    {
        // Clone first, release after: a failed clone must not leave a dangling
        // bitmap behind. Like any failed allocation it leaves the image empty.
        replace_bitmap(other.bitmap_ ? FreeImage_Clone(other.bitmap_) : nullptr);
    }
    // Comes last because the profile is embedded in the bitmap held now. A clone needs it too: it
    // brings the profile bytes, but icc_profile_ is still the handle opened for the old content.
    set_icc_profile(other.icc_profile_data());
    return *this;
}

image_freeimage::image_freeimage(image_freeimage&& other) noexcept
{
    swap(other);
}

image_freeimage& image_freeimage::operator=(image_freeimage&& other) noexcept
{
    // Going through a local object empties the source and releases the old content at the end of
    // this call. Moving an image onto itself leaves it unchanged.
    image_freeimage taken(std::move(other));
    swap(taken);
    return *this;
}

image_freeimage::~image_freeimage()
{
    replace_bitmap(nullptr);
    close_profile();
    delete_transforms();
}

// Every field has to be listed. bitmap_ and pixels_ in particular belong together: parted, one
// image would give back a block that the other's bitmap still reads.
void image_freeimage::swap(image_freeimage& other) noexcept
{
    std::swap(bitmap_, other.bitmap_);
    std::swap(pixels_, other.pixels_);
    std::swap(transform_, other.transform_);
    std::swap(transform_reverse_, other.transform_reverse_);
    std::swap(transform_from_, other.transform_from_);
    std::swap(transform_to_, other.transform_to_);
    std::swap(transform_flags_, other.transform_flags_);
    std::swap(icc_profile_, other.icc_profile_);
}

FIBITMAP* image_freeimage::release_bitmap() noexcept
{
    if (pixels_ != nullptr)
    {
        // A bitmap over a recycled block must not outlive the image: the
        // caller gets a copy that owns its pixels (null when none can be made).
        FIBITMAP* owning = FreeImage_Clone(bitmap_);
        replace_bitmap(nullptr);
        return owning;
    }
    // Not replace_bitmap(), which would unload the very bitmap being handed over. pixels_ is null
    // on this path, so no block is left behind.
    return std::exchange(bitmap_, nullptr);
}

// The order matters. The bitmap goes before the block it points into, since a block given back may
// be reused at once, and the transforms are matched after bitmap_ is set because they follow its
// depth. The replacement must own its pixels, as pixels_ ends null.
void image_freeimage::replace_bitmap(FIBITMAP* replacement)
{
    if (bitmap_ != nullptr)
        FreeImage_Unload(bitmap_);
    block_pool::give_back(pixels_);
    pixels_ = nullptr;
    bitmap_ = replacement;
    match_transforms_to_depth();
}

void image_freeimage::close_profile()
{
    if (icc_profile_ != nullptr)
        cmsCloseProfile(icc_profile_);
    icc_profile_ = nullptr;
}

bool image_freeimage::is_valid() const
{
    // Bytes per pixel round down, so a bitmap of 1 or 4 bits per pixel counts as invalid, just
    // like no bitmap at all.
    return bytes_per_pixel() != 0;
}

int image_freeimage::width() const
{
    return bitmap_ ? static_cast<int>(FreeImage_GetWidth(bitmap_)) : 0;
}

int image_freeimage::height() const
{
    return bitmap_ ? static_cast<int>(FreeImage_GetHeight(bitmap_)) : 0;
}

int image_freeimage::bits_per_pixel() const
{
    return bitmap_ ? static_cast<int>(FreeImage_GetBPP(bitmap_)) : 0;
}

int image_freeimage::bytes_per_pixel() const
{
    return bits_per_pixel() / 8;
}

int image_freeimage::pitch() const
{
    return bitmap_ ? static_cast<int>(FreeImage_GetPitch(bitmap_)) : 0;
}

int image_freeimage::planes() const
{
    return bitmap_ ? FreeImage_GetInfoHeader(bitmap_)->biPlanes : 0;
}

unsigned char* image_freeimage::bits()
{
    return bitmap_ ? FreeImage_GetBits(bitmap_) : nullptr;
}

const unsigned char* image_freeimage::bits() const
{
    return bitmap_ ? FreeImage_GetBits(bitmap_) : nullptr;
}

// Gives a writable pointer even from a const image and does not detach: after share_pixels_of(), a
// write through it shows in both images. y must lie within 0 to height() - 1.
unsigned char* image_freeimage::scan_line(int y) const
{
    return bitmap_ ? FreeImage_GetScanLine(bitmap_, y) : nullptr;
}

pixel_argb& image_freeimage::get(int x, int y) const
{
    const int bpp_ = bytes_per_pixel();
    ZEV_ASSERT(bpp_==4);
    return reinterpret_cast<pixel_argb*>(scan_line(y))[x];
}

image_access_argb32 image_freeimage::to_image_access_argb32()
{
    // Tested before the assertion, so an empty image gives an empty view instead of failing on its
    // depth of 0. A view borrows the pixels and is dead once the bitmap is replaced.
    if (width() == 0 || height() == 0)
        return {};
    ZEV_ASSERT(bytes_per_pixel()==4);
    return {reinterpret_cast<pixel_argb*>(bits()), width(), height(), pitch()};
}

image_access_w8 image_freeimage::to_image_access_w8()
{
    if (width() == 0 || height() == 0)
        return {};
    ZEV_ASSERT(bytes_per_pixel()==1);
    // FreeImage pads 8-bit rows to 4 bytes: the view steps over the padding.
    return {reinterpret_cast<pixel_w*>(bits()), width(), height(), pitch()};
}

int64_t image_freeimage::size_in_bytes() const
{
    // The leading cast makes the whole product 64-bit. Row padding is left out: 5 x 2 grey pixels
    // count 10 bytes, though the bitmap's rows take 16.
    return static_cast<int64_t>(bytes_per_pixel()) * width() * height();
}

void image_freeimage::convert_to_8_bits()
{
    // Images of 8 bits or less, and empty ones, stay untouched.
    if (bits_per_pixel() < 16)
        return;
    const int bpp = bytes_per_pixel();
    ZEV_ASSERT(bpp==4||bpp==8);
    const int w = width();
    const int h = height();
    FIBITMAP* grey = allocate_bitmap(w, h, 8);
    if (grey != nullptr)
    {
        for (int y = 0; y < h; ++y)
        {
            unsigned char* target = FreeImage_GetScanLine(grey, y);
            if (bpp == 4)
            {
                const unsigned char* source = scan_line(y);
                // Alpha, the fourth byte, is ignored and the mean is rounded down: 10, 20 and 31
                // give 61 / 3 = 20.
                for (int x = 0; x < w; ++x, source += 4)
                    target[x] = static_cast<unsigned char>((source[0] + source[1] + source[2]) / 3);
            }
            else
            {
                const FIRGBA16* source = reinterpret_cast<const FIRGBA16*>(scan_line(y));
                // 768 is 3 x 256: the mean of three samples and the step from 16 to 8 bits in one
                // division. Full white gives 196605 / 768 = 255, so the result fits a byte.
                for (int x = 0; x < w; ++x)
                    target[x] = static_cast<unsigned char>(
                        (unsigned(source[x].red) + source[x].green + source[x].blue) / 768);
            }
        }
    }
    replace_bitmap(grey);
}

void image_freeimage::convert_to_32_bits()
{
    if (bitmap_ == nullptr || bytes_per_pixel() == 4)
        return;
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(bitmap_);
    // Copied while the old bitmap still exists, since the next call unloads it. After a failed
    // conversion this does nothing and replace_bitmap() leaves the image empty.
    copy_embedded_profile(bitmap_, converted);
    replace_bitmap(converted);
}

void image_freeimage::convert_to_64_bits()
{
    if (bitmap_ == nullptr || bytes_per_pixel() == 8)
        return;
    FIBITMAP* converted = FreeImage_ConvertToRGBA16(bitmap_);
    copy_embedded_profile(bitmap_, converted);
    replace_bitmap(converted);
}

// The record belongs to the bitmap: callers must not free it or keep it past the next change of
// bitmap.
FIICCPROFILE* image_freeimage::icc_profile_data() const
{
    return bitmap_ ? FreeImage_GetICCProfile(bitmap_) : nullptr;
}
}  // namespace zev
