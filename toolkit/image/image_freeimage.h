// The FreeImage-backed image kind: photos, backgrounds and output images. A
// FreeImage bitmap held top row first (scan line 0 is the top row, unlike
// FreeImage's own convention), its colour profile opened in Little CMS, and a
// pair of transforms between that profile and a target profile (sRGB unless
// re-targeted). Depths: 1 byte per pixel (grey), 4 (zev::pixel_argb: blue,
// green, red, alpha) or 8 (16-bit red, green, blue, alpha). A bitmap that
// cannot be made leaves the image empty (is_valid() false); nothing is thrown.
//
// FreeImage.h is kept out of this header (it clashes with LibRaw's types);
// the bitmap is only named here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include <lcms2.h>

#include "toolkit/core/picture_identity.h"
#include "toolkit/image/colour_transforms.h"
#include "toolkit/image/pixel.h"
#include "toolkit/metadata/exif_tag_map.h"

class QByteArray;

struct FIBITMAP;
struct FIICCPROFILE;

namespace zev
{
class image_freeimage
{
public:
    // Empty: no bitmap.
    image_freeimage();
    // 32 bits per pixel, every byte 0.
    image_freeimage(int width, int height);
    // 8 bits per pixel, every pixel value.
    image_freeimage(int width, int height, unsigned char value);
    image_freeimage(int width, int height, const pixel_w& value);
    // 32 bits per pixel, every pixel value.
    image_freeimage(int width, int height, const pixel_argb& value);
    // Loaded from the file as load() does; flag is not used. A narrow path is
    // taken as UTF-8, as file names are on this system.
    image_freeimage(const QString& path, bool flag, const exif_tag_map& tags);
    explicit image_freeimage(const std::string& path);
    explicit image_freeimage(const char* path);
    // width x height at 1 byte per pixel (grey) or, for any other value, 32
    // bits, with the pixels left unset: for operations that write every pixel.
    static image_freeimage with_unset_pixels(int width, int height, int bytes_per_pixel);
    // Takes ownership of a bitmap whose scan line 0 is already the top row
    // (what a loader hands over after turning the decoded bitmap). No profile
    // is opened and no transform built.
    explicit image_freeimage(FIBITMAP* adopted);
    // The same for a bitmap whose pixels are a block of the block pool
    // (block_pool.h), given back when the bitmap is released.
    static image_freeimage adopt(FIBITMAP* bitmap, unsigned char* pool_block);

    // Clones the bitmap with its embedded profile; the copy's transforms aim
    // at sRGB whatever the source's aimed at.
    image_freeimage(const image_freeimage& other);
    // This image becomes one over owner's pixels, without a copy, for
    // reading only (a working view of a photo that needs no pixels of its
    // own): writing into one would change both. The pixels live as long as
    // either image holds them; the embedded profile and the transforms are
    // as a copy's. Pixels that are no block of the pool (small images) are
    // copy-assigned instead.
    void share_pixels_of(const image_freeimage& owner);
    // Whether both images read the same pixels (share_pixels_of).
    bool shares_pixels_with(const image_freeimage& other) const;
    // Same size and depth: the rows are copied into the existing bitmap,
    // unless its pixels are shared with another image; otherwise the source
    // is cloned first and the old bitmap released after.
    // Then the embedded profile follows the source's (set_icc_profile).
    image_freeimage& operator=(const image_freeimage& other);
    image_freeimage(image_freeimage&& other) noexcept;
    image_freeimage& operator=(image_freeimage&& other) noexcept;
    ~image_freeimage();
    void swap(image_freeimage& other) noexcept;

    // Starts FreeImage (local plugins only) and Little CMS once per process and
    // routes their errors to standard error. Every constructor that does not
    // copy or move calls it; safe from any thread.
    static void initialise_libraries();
    // The last message FreeImage reported on the calling thread (empty when
    // none since the last clear), for error texts about a call that failed.
    static QString last_library_message();
    static void clear_last_library_message();

    bool is_valid() const;
    int width() const;
    int height() const;
    int bytes_per_pixel() const;
    int bits_per_pixel() const;
    // Bytes from one row to the next (rows are padded to 4 bytes).
    int pitch() const;
    int planes() const;
    unsigned char* bits();
    const unsigned char* bits() const;
    // Row y, 0 being the top row.
    unsigned char* scan_line(int y) const;
    // Pixel (x, y) of a 4-byte image; asserts the depth.
    pixel_argb& get(int x, int y) const;
    // Views for the kernels; each asserts its depth unless the image is empty.
    // The view's pitch is the bitmap's, so row y of the view is scan line y
    // (at 1 byte per pixel the rows are padded to 4 bytes).
    image_access_argb32 to_image_access_argb32();
    image_access_w8 to_image_access_w8();
    // width x height x bytes per pixel, in 64 bits.
    int64_t size_in_bytes() const;

    FIBITMAP* bitmap() const { return bitmap_; }
    // Hands the bitmap to the caller, who frees it (FreeImage_Unload); the
    // image is left empty. The profile and the transforms stay with the image.
    FIBITMAP* release_bitmap() noexcept;

    // In place; the old bitmap is released. A conversion that fails leaves the
    // image empty.
    // Grey copy: (blue + green + red) / 3 at 4 bytes, (R + G + B) / 768 at 8;
    // the embedded profile is dropped. Asserts 4 or 8 bytes per pixel.
    void convert_to_8_bits();
    // The embedded profile is kept; transforms built for the old depth's
    // samples are rebuilt for the new depth (same profiles and flags).
    void convert_to_32_bits();
    void convert_to_64_bits();
    // 1, 2, 3, 4, 6 or 8 bytes per pixel (grey, UINT16, 24-bit, 32-bit,
    // RGB16, RGBA16) through FreeImage's conversions; other values change
    // nothing. The embedded profile is kept; the transforms follow the depth
    // as above.
    void convert_to_bytes_per_pixel(int bytes);

    // ---- colour profile and transforms ----
    // The bitmap's embedded profile record, or null.
    FIICCPROFILE* icc_profile_data() const;
    cmsHPROFILE icc_profile() const { return icc_profile_; }
    cmsHTRANSFORM icc_profile_transform() const { return transform_.get(); }
    // The forward transform as the process shares it (colour_transforms.h).
    const colour_transforms::shared_transform& icc_profile_transform_shared() const { return transform_; }
    cmsHTRANSFORM icc_profile_transform_reverse() const { return transform_reverse_.get(); }

    // Embeds a copy of the profile bytes, reopens icc_profile() from them and
    // rebuilds both transforms towards sRGB. A null or empty record removes the
    // embedded profile and closes icc_profile(); the transforms stay. A
    // profile refused for its size or for the time its transforms take
    // (colour_transforms.h) is replaced by sRGB, and standard error says why.
    void set_icc_profile(const FIICCPROFILE* profile);
    void set_icc_profile(const image_freeimage& other);
    // The same from an open profile (the caller keeps its handle).
    void set_profile(cmsHPROFILE profile);

    // Rebuilds both transforms, from -> to and to -> from, for the bitmap's
    // current depth (8-bit samples up to 4 bytes per pixel, 16-bit red-first
    // samples at 8), perceptual intent. Failures are reported on standard
    // error and leave null transforms. The transforms are the process's
    // shared ones (colour_transforms.h): built once per pair of profiles,
    // under its time limit. The image keeps both profiles' bytes, so that a
    // later change of depth rebuilds the transforms for the new samples.
    void create_transform(cmsHPROFILE from, cmsHPROFILE to, cmsUInt32Number flags);
    // Re-targets: from icc_profile() to `to`.
    void create_transform(cmsHPROFILE to);
    // Transforms that copy pixels unchanged.
    void create_null_transform();
    void delete_transforms();

    // Whether the embedded profile's illuminant (header bytes 68-79) is D50.
    // False without a profile or with one shorter than an ICC header.
    bool has_d50_illuminant() const;

    // ---- files (load_freeimage.cpp, save_freeimage.cpp) ----

    // Replaces the content by the file's: decoded through FreeImage, top row
    // first, at 4 bytes per pixel (8-bit samples of every kind of file) or 8
    // (16-bit and float samples, red, green, blue, alpha words). The colour
    // profile is the embedded one, else the one the tags' "ColorSpace" and
    // "InteropIndex" name, else sRGB; one whose illuminant is not D50 is
    // converted to the fallback that d50_fallback_profile selects. Then both
    // transforms aim at sRGB. The decisions are printed on standard output.
    // An unreadable, empty or undecodable file, one of less than 8 bits per
    // pixel, or one whose header claims a picture too large for the memory
    // available (load.h: read before any pixel buffer is made) leaves the
    // image empty (is_valid() false) and says so on standard error. With
    // read, the identity of the file the decoded bytes came from and their
    // fingerprint (read_picture_file); left as none when nothing was decoded.
    void load(const QString& path, const exif_tag_map& tags, picture_identity* read = nullptr);
    // The same from the bytes of a file.
    void loadFromData(const QByteArray& data, const exif_tag_map& tags);
    // The project's Adobe RGB (1998) profile from the resource
    // ":/data/icc/AdobeRGB1998.icc"; the caller owns the handle. Null, with a
    // line on standard output, when the resource cannot be opened.
    static cmsHPROFILE load_adobe_rgb_profile();

    // Writes the pixels and the embedded profile to path. mode 2 with 4 bytes
    // per pixel takes the fast PNG encoder; otherwise FreeImage writes the
    // format that format names ("PNG", "JPEG" or "JPG", "TIFF", "BMP", ...) or,
    // when it is empty or unknown, the path's suffix names, converting to 24
    // bits where the format needs it. quality: -1 the format's default, else
    // 0 to 100 (JPEG quality, PNG compression level x 10). The file is written
    // beside the target and renamed over it only when complete. True when the
    // file was written. FreeImage writes bottom row first: the bitmap is held
    // turned over while it writes, so no other thread may read the image then.
    bool save(const QString& path, int quality, int mode, const QString& format) const;
    bool save(const QString& path, const QString& format, int quality, int mode) const;

private:
    // block: the block of the block pool the decoded pixels lie in, top
    // row first; null for a bitmap of FreeImage's own, bottom row first.
    void load_decoded(FIBITMAP* decoded, unsigned char* block, const QString& name, const exif_tag_map& tags);
    // Every change of the bitmap goes through here, so the transforms always
    // suit the held depth.
    void replace_bitmap(FIBITMAP* replacement);
    void close_profile();
    void match_transforms_to_depth();
    // The bytes icc_profile() was read from when profile is it, else the
    // profile written out.
    QByteArray bytes_of(cmsHPROFILE profile) const;
    // create_transform from the profiles' bytes; returns the refusal of
    // either transform (colour_transforms::outcome), empty when none.
    QString build_transforms(const QByteArray& from, const QByteArray& to, cmsUInt32Number flags);
    // Embeds the bytes, opens icc_profile() from them and aims both
    // transforms at sRGB; a profile refused for its size or its transforms
    // gives way to sRGB, said on standard error for subject.
    void adopt_profile(QByteArray bytes, const QString& subject);
    // A new bitmap of 8 or 32 bits per pixel, pixels unset, in place of none.
    void make_bitmap(int width, int height, int bits_per_pixel);
    // Opens the embedded profile and aims the transforms at sRGB, as a copy does.
    void adopt_embedded_profile();

    FIBITMAP* bitmap_ = nullptr;
    // The recycled block (block_pool.h) that a large bitmap made here wraps as
    // its pixels; given back once the bitmap is unloaded. Null for bitmaps
    // that own their pixels.
    unsigned char* pixels_ = nullptr;
    colour_transforms::shared_transform transform_;
    colour_transforms::shared_transform transform_reverse_;
    cmsHPROFILE icc_profile_ = nullptr;
    // What the transforms were built from: both profiles' bytes and the flags.
    QByteArray transform_from_;
    QByteArray transform_to_;
    cmsUInt32Number transform_flags_ = 0;
};

inline void swap(image_freeimage& a, image_freeimage& b) noexcept
{
    a.swap(b);
}
}  // namespace zev
