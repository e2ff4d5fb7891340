// The LibRaw half of the camera RAW plugin (see camera_raw_impl.h).
#include "toolkit/files/camera_raw_impl.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <libraw/libraw.h>

namespace zev::camera_raw_detail
{
namespace
{
const char* const allocation_failed =
    "DIB allocation failed, maybe caused by an invalid image size or by a lack of memory";

// LibRaw's stream interface over FreeImage's callbacks. Positions are counted
// from where the stream stood when it was wrapped.
class freeimage_datastream : public LibRaw_abstract_datastream
{
public:
    // Notes the current position, finds the end by seeking there, and returns to the start, so
    // LibRaw begins reading where the caller left the stream.
    explicit freeimage_datastream(const stream_io& io) : io_(io)
    {
        // Without a handle or one of the callbacks nothing may be called through them; start_ and
        // end_ then stay 0 and valid() reports 0.
        if (!valid())
            return;
        start_ = io_.tell(io_.handle);
        io_.seek(io_.handle, 0, SEEK_END);
        end_ = io_.tell(io_.handle);
        io_.seek(io_.handle, static_cast<long>(start_), SEEK_SET);
    }

    int valid() override { return io_.handle != nullptr && io_.read && io_.seek && io_.tell ? 1 : 0; }
    int read(void* buffer, size_t size, size_t count) override
    {
        return static_cast<int>(io_.read(buffer, static_cast<unsigned>(size), static_cast<unsigned>(count), io_.handle));
    }
    int seek(INT64 offset, int origin) override
    {
        // An offset from the beginning is shifted by start_: with start_ at 100, a seek to 20 goes
        // to 120 in the underlying stream. Offsets from the current position or the end need no
        // shift.
        const INT64 target = origin == SEEK_SET ? start_ + offset : offset;
        return io_.seek(io_.handle, static_cast<long>(target), origin);
    }
    // The inverse of the shift in seek: with start_ at 100, an underlying position of 120 is
    // reported as 20.
    INT64 tell() override { return io_.tell(io_.handle) - start_; }
    INT64 size() override { return end_ - start_; }
    int get_char() override
    {
        // Unsigned, so that a byte of 0xFF comes back as 255 and cannot be mistaken for the -1
        // that marks the end.
        unsigned char c = 0;
        return io_.read(&c, 1, 1, io_.handle) == 1 ? c : -1;
    }
    // Works like fgets: reads at most size - 1 bytes, keeps the newline and terminates the text.
    // Null means that no byte was stored.
    char* gets(char* buffer, int size) override
    {
        if (size <= 0)
            return nullptr;
        int length = 0;
        while (length < size - 1)
        {
            const int c = get_char();
            if (c < 0)
                break;
            buffer[length++] = static_cast<char>(c);
            if (c == '\n')
                break;
        }
        buffer[length] = '\0';
        return length > 0 ? buffer : nullptr;
    }
    // Skips leading white space, gathers up to 63 characters and parses them with sscanf. The
    // white space that ends a token is consumed too: on "12 34" the first call parses 12 and
    // leaves the stream at the 3. Returns -1 when no token is left.
    int scanf_one(const char* format, void* value) override
    {
        char token[64];
        int length = 0;
        int c = get_char();
        while (c >= 0 && std::isspace(c))
            c = get_char();
        while (c >= 0 && !std::isspace(c) && length < int(sizeof token) - 1)
        {
            token[length++] = static_cast<char>(c);
            c = get_char();
        }
        token[length] = '\0';
        return length > 0 ? std::sscanf(token, format, value) : -1;
    }
    // Both sides are positions in the underlying stream, so start_ is not subtracted here.
    int eof() override { return io_.tell(io_.handle) >= end_ ? 1 : 0; }
    void* make_jas_stream() override { return nullptr; }

private:
    stream_io io_;
    INT64 start_ = 0;
    INT64 end_ = 0;
};

// Lets processor_ptr release LibRaw's buffers and then the processor itself on each return path.
// unique_ptr does not call it for a null pointer.
struct libraw_deleter
{
    void operator()(LibRaw* processor) const
    {
        processor->recycle();
        delete processor;
    }
};
using processor_ptr = std::unique_ptr<LibRaw, libraw_deleter>;

// Gives the image a zeroed buffer. The width and height are set once the buffer exists, and
// running out of memory is reported as a message instead of an exception. Callers rule out
// negative sizes, which would turn into huge ones in size_t.
bool allocate(decoded_image& image, int width, int height, int bytes_per_pixel, decode_result& result)
{
    try
    {
        // Each factor is widened before multiplying: 30000 x 20000 pixels of 6 bytes need
        // 3,600,000,000 bytes, more than an int can hold.
        image.pixels.assign(size_t(width) * size_t(height) * size_t(bytes_per_pixel), 0);
    }
    catch (const std::bad_alloc&)
    {
        result.messages.push_back(allocation_failed);
        return false;
    }
    image.width = width;
    image.height = height;
    return true;
}

// Runs LibRaw's full pipeline on an opened file: unpack, process, copy out. The parameters have to
// be in place before dcraw_process, which reads them. Each failing step leaves a message and
// returns false.
bool develop(LibRaw& processor, int bits, decode_result& result)
{
    libraw_output_params_t& params = processor.imgdata.params;
    params.output_bps = bits;
    if (bits == 16)
    {
        // A power and slope of 1.0 keep 16-bit output linear; the 8-bit branch applies a gamma
        // curve with a linear toe, fit for direct display.
        params.gamm[0] = 1.0;
        params.gamm[1] = 1.0;
    }
    else
    {
        params.gamm[0] = 1 / 2.222;
        params.gamm[1] = 4.5;
    }
    // Keeps LibRaw from stretching the brightness by the image's own histogram.
    params.no_auto_bright = 1;
    params.use_auto_wb = 1;
    params.user_qual = 3;
    // The photo loader turns every photo upright by its orientation tag, RAW
    // files included; left to itself LibRaw would turn the developed image by
    // the same tag first, and a portrait photo would end up turned twice.
    params.user_flip = 0;
    if (processor.unpack() != LIBRAW_SUCCESS)
    {
        result.messages.push_back("LibRaw : failed to unpack data");
        return false;
    }
    if (processor.dcraw_process() != LIBRAW_SUCCESS)
    {
        result.messages.push_back("LibRaw : failed to process data");
        return false;
    }
    int width = 0, height = 0, colors = 0, bps = 0;
    processor.get_mem_image_format(&width, &height, &colors, &bps);
    // The buffer below is sized for three samples per pixel; with a fourth, copy_mem_image would
    // write past its end.
    if (colors != 3)
    {
        result.messages.push_back("LibRaw : only 3-color images supported");
        return false;
    }
    decoded_image& image = result.image;
    const int bytes_per_pixel = bits == 16 ? 6 : 3;
    if (width <= 0 || height <= 0 || !allocate(image, width, height, bytes_per_pixel, result))
    {
        // A failed allocate has already left its message. A bad width or height skips allocate, so
        // the message is added here when there is none yet.
        if (result.messages.empty())
            result.messages.push_back(allocation_failed);
        return false;
    }
    image.layout = bits == 16 ? pixel_layout::rgb16 : pixel_layout::bgr8;
    // The stride is the bare row length, 600 bytes for 100 pixels at 16 bits and 300 at 8, so rows
    // carry no padding. The last argument asks for blue first at 8 bits, matching bgr8.
    if (processor.copy_mem_image(image.pixels.data(), width * bytes_per_pixel, bits == 8 ? 1 : 0) != LIBRAW_SUCCESS)
    {
        result.messages.push_back("LibRaw : failed to copy data into dib");
        return false;
    }
    return true;
}

// Copies the unpacked sensor values without interpolating colours, margins included, and describes
// the layout in text metadata so that a reader can crop and interpolate later.
bool sensor_data(LibRaw& processor, decode_result& result)
{
    if (processor.unpack() != LIBRAW_SUCCESS)
    {
        result.messages.push_back("LibRaw : failed to unpack data");
        return false;
    }
    const libraw_iparams_t& idata = processor.imgdata.idata;
    // A colour filter pattern or a single colour means one sample per pixel, which is what the
    // grey16 layout can hold.
    if (!(idata.filters != 0 || idata.colors == 1))
    {
        result.messages.push_back("LibRaw : only Bayer-pattern RAW files are supported");
        return false;
    }
    const libraw_image_sizes_t& sizes = processor.imgdata.sizes;
    const unsigned short* raw = processor.imgdata.rawdata.raw_image;
    if (raw == nullptr || sizes.raw_width == 0 || sizes.raw_height == 0)
    {
        result.messages.push_back(allocation_failed);
        return false;
    }
    decoded_image& image = result.image;
    if (!allocate(image, sizes.raw_width, sizes.raw_height, 2, result))
        return false;
    image.layout = pixel_layout::grey16;
    // raw_pitch counts bytes and may exceed the row's own data. With a raw_width of 5000 and a
    // pitch of 10240, row 2 is read from byte 20480 and written to byte 20000. A pitch of 0 is
    // taken as tightly packed rows.
    const size_t pitch = sizes.raw_pitch != 0 ? sizes.raw_pitch : size_t(sizes.raw_width) * 2;
    for (int y = 0; y < sizes.raw_height; ++y)
        std::memcpy(image.pixels.data() + size_t(y) * sizes.raw_width * 2,
                    reinterpret_cast<const unsigned char*>(raw) + size_t(y) * pitch, size_t(sizes.raw_width) * 2);

    // The image spans the whole sensor, so the margins and frame size recorded here tell where the
    // visible picture lies in it.
    auto add = [&](const char* key, int value) { result.text_metadata.emplace_back(key, std::to_string(value)); };
    add("Raw.Output.Width", sizes.iwidth);
    add("Raw.Output.Height", sizes.iheight);
    add("Raw.Frame.Left", sizes.left_margin);
    add("Raw.Frame.Top", sizes.top_margin);
    add("Raw.Frame.Width", sizes.width);
    add("Raw.Frame.Height", sizes.height);
    if (idata.filters != 0)
    {
        char* description = processor.imgdata.idata.cdesc;
        // fcol may name a fourth colour; where the description has three letters, the second green
        // gets its letter here, so the pattern below holds no zero byte.
        if (description[3] == '\0')
            description[3] = 'G';
        // Sixteen letters cover 8 rows of 2 columns: i >> 1 is the row and i & 1 the column, so i
        // = 5 is row 2, column 1. A sensor with R G over G B yields "RGGB" four times.
        std::string pattern(16, ' ');
        for (int i = 0; i < 16; ++i)
            pattern[size_t(i)] = description[processor.fcol(i >> 1, i & 1) & 3];
        result.text_metadata.emplace_back("Raw.BayerPattern", pattern);
    }
    return true;
}

// The embedded preview. A JPEG preview comes back as its bytes; a bitmap
// preview (only when header_only is false) as an image.
enum class preview_kind
{
    none,
    jpeg,
    bitmap,
};

// Needs an opened processor but no unpack of the main image. A file whose preview cannot be
// unpacked gives none without a message, since callers can do without it.
preview_kind preview(LibRaw& processor, bool header_only, std::vector<unsigned char>& jpeg, decoded_image& image,
                     decode_result& result)
{
    if (processor.unpack_thumb() != LIBRAW_SUCCESS)
        return preview_kind::none;
    int error = 0;
    libraw_processed_image_t* thumb = processor.dcraw_make_mem_thumb(&error);
    if (thumb == nullptr)
    {
        result.messages.push_back("LibRaw : failed to run dcraw_make_mem_thumb");
        return preview_kind::none;
    }
    // LibRaw allocated the block, so its own function has to free it, on each return below.
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> holder(thumb, LibRaw::dcraw_clear_mem);
    if (thumb->type == LIBRAW_IMAGE_JPEG)
    {
        jpeg.assign(thumb->data, thumb->data + thumb->data_size);
        return preview_kind::jpeg;
    }
    // With header_only the caller is after a JPEG's metadata, which a bitmap preview does not
    // carry.
    if (header_only || thumb->colors != 3 || (thumb->bits != 8 && thumb->bits != 16))
        return preview_kind::none;
    const int bytes_per_pixel = thumb->bits == 16 ? 6 : 3;
    const size_t needed = size_t(thumb->width) * thumb->height * bytes_per_pixel;
    // Guards the copies below against a block shorter than its stated size: 160 x 120 pixels at 8
    // bits need 57,600 bytes.
    if (thumb->data_size < needed || !allocate(image, thumb->width, thumb->height, bytes_per_pixel, result))
        return preview_kind::none;
    if (thumb->bits == 16)
    {
        image.layout = pixel_layout::rgb16;
        std::memcpy(image.pixels.data(), thumb->data, needed);
    }
    else
    {
        image.layout = pixel_layout::bgr8;
        // LibRaw stores red first and bgr8 wants blue first, so the outer bytes of each pixel
        // trade places. rgb16 keeps red first, which is why the 16-bit case is a plain copy.
        for (size_t i = 0; i < needed; i += 3)
        {
            image.pixels[i] = thumb->data[i + 2];
            image.pixels[i + 1] = thumb->data[i + 1];
            image.pixels[i + 2] = thumb->data[i];
        }
    }
    return preview_kind::bitmap;
}
}  // namespace

// Sets the parameters, opens the stream, produces one kind of output and then adds the profile and
// metadata preview. The stream is not put back afterwards: a caller that decodes again has to seek
// first.
decode_result decode(const stream_io& io, int flags)
{
    decode_result result;
    processor_ptr processor(new (std::nothrow) LibRaw(0));
    if (!processor)
    {
        result.messages.push_back("Memory allocation failed");
        return result;
    }
    // LibRaw keeps the pointer given to open_datastream and reads through it again while
    // unpacking, so this object has to live until the last such call.
    freeimage_datastream stream(io);
    libraw_output_params_t& params = processor->imgdata.params;
    const camera_raw_settings settings = camera_raw_settings_from_flags(flags);
    params.shot_select = 0;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.half_size = settings.half_size ? 1 : 0;
    // A negative setting means that the flags ask for nothing, and LibRaw's own default stays; the
    // same goes for threshold.
    if (settings.fbdd_noiserd >= 0)
        params.fbdd_noiserd = settings.fbdd_noiserd;
    if (settings.threshold >= 0.0f)
        params.threshold = settings.threshold;
    if (processor->open_datastream(&stream) != LIBRAW_SUCCESS)
    {
        result.messages.push_back("LibRaw : failed to open input stream (unknown format)");
        return result;
    }

    switch (camera_raw_output_from_flags(flags))
    {
    case camera_raw_output::header_only:
        // Opening the file has already filled in the sizes, so nothing is unpacked and pixels
        // stays empty.
        result.image.width = processor->imgdata.sizes.width;
        result.image.height = processor->imgdata.sizes.height;
        result.image.layout = pixel_layout::rgb16;
        result.image.header_only = true;
        result.ok = true;
        break;
    case camera_raw_output::sensor_data:
        result.ok = sensor_data(*processor, result);
        break;
    case camera_raw_output::preview:
        result.ok = preview(*processor, false, result.preview_jpeg, result.image, result) != preview_kind::none;
        // Without a usable preview the file is developed to 8 bits, so a preview request still
        // gets a picture.
        if (!result.ok)
            result.ok = develop(*processor, 8, result);
        break;
    case camera_raw_output::develop_8:
        result.ok = develop(*processor, 8, result);
        break;
    case camera_raw_output::develop_16:
        result.ok = develop(*processor, 16, result);
        break;
    }
    if (!result.ok)
        return result;

    const libraw_colordata_t& color = processor->imgdata.color;
    if (color.profile != nullptr && color.profile_length > 0)
    {
        // The profile belongs to the processor, which is destroyed on return, so its bytes are
        // copied.
        const auto* bytes = static_cast<const unsigned char*>(color.profile);
        result.icc_profile.assign(bytes, bytes + color.profile_length);
    }
    // A requested preview is the answer itself and needs no second one. For other requests a
    // missing preview is no failure, so its messages go to a throwaway result.
    if ((flags & raw_flag_preview) == 0)
    {
        decoded_image unused;
        decode_result ignored;
        preview(*processor, true, result.metadata_jpeg, unused, ignored);
    }
    return result;
}

// Stops after opening, without unpacking pixels. A failed allocation also counts as not
// recognised.
bool libraw_opens(const stream_io& io)
{
    processor_ptr processor(new (std::nothrow) LibRaw(0));
    if (!processor)
        return false;
    freeimage_datastream stream(io);
    return processor->open_datastream(&stream) == LIBRAW_SUCCESS;
}
}  // namespace zev::camera_raw_detail
