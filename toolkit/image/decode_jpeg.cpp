#include "toolkit/image/decode_jpeg_impl.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "toolkit/image/block_pool.h"
#include "toolkit/image/decode_destination.h"

// Exported by FreeImage 3.18 but left out of its header: a bitmap of the
// header alone (FreeImage_HasPixels false) when header_only is set.
extern "C" FIBITMAP* FreeImage_AllocateHeader(BOOL header_only, int width, int height, int bpp, unsigned red_mask,
                                              unsigned green_mask, unsigned blue_mask);

namespace zev::decode_jpeg
{
namespace
{
struct error_exit
{
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void give_up(j_common_ptr reader)
{
    std::longjmp(reinterpret_cast<error_exit*>(reader->err)->back, 1);
}

// Warnings are counted, not printed: a picture that gives one goes to
// FreeImage's reader, which reports it.
void count_warnings(j_common_ptr reader, int level)
{
    if (level < 0)
        ++reader->err->num_warnings;
}

// The decoder's state between setjmp and a longjmp back to it lives here,
// outside the function's locals.
struct decoding
{
    jpeg_decompress_struct reader{};
    error_exit errors{};
    unsigned char* pixels = nullptr;
    FIBITMAP* bitmap = nullptr;
    JOCTET* profile = nullptr;
    unsigned int profile_size = 0;
    std::unique_ptr<decode_destination::band_writer> writer;
    std::vector<JSAMPROW> band_rows;

    ~decoding()
    {
        jpeg_destroy_decompress(&reader);
        std::free(profile);
        if (bitmap != nullptr)
            FreeImage_Unload(bitmap);
        block_pool::give_back(pixels);  // lent memory stays the lender's
    }
};

bool colour_or_grey(const jpeg_decompress_struct& reader)
{
    return (reader.num_components == 3 && (reader.jpeg_color_space == JCS_YCbCr || reader.jpeg_color_space == JCS_RGB)) ||
           (reader.num_components == 1 && reader.jpeg_color_space == JCS_GRAYSCALE);
}

void set_resolution(FIBITMAP* bitmap, const jpeg_decompress_struct& reader)
{
    if (reader.density_unit == 1)  // dots per inch
    {
        FreeImage_SetDotsPerMeterX(bitmap, unsigned(float(reader.X_density) / 0.0254f + 0.5f));
        FreeImage_SetDotsPerMeterY(bitmap, unsigned(float(reader.Y_density) / 0.0254f + 0.5f));
    }
    else if (reader.density_unit == 2)  // dots per centimetre
    {
        FreeImage_SetDotsPerMeterX(bitmap, unsigned(reader.X_density) * 100);
        FreeImage_SetDotsPerMeterY(bitmap, unsigned(reader.Y_density) * 100);
    }
}

// The rows decoded a band at a time into buffers that stay in the cache,
// each band written into the file at its place by a thread beside the
// decoding. Called between setjmp and a long jump back to it: the writer
// and the row pointers live in state.
bool decode_in_bands(decoding& state, int file, std::size_t pitch)
{
    jpeg_decompress_struct& reader = state.reader;
    const std::size_t rows =
        std::min<std::size_t>(std::size_t(decode_destination::band_rows(pitch)), reader.output_height);
    state.writer = std::make_unique<decode_destination::band_writer>(file, pitch * rows);
    state.band_rows.resize(rows);
    while (reader.output_scanline < reader.output_height)
    {
        unsigned char* band = state.writer->band();
        if (band == nullptr)
            return false;
        for (std::size_t row = 0; row < rows; ++row)
            state.band_rows[row] = band + row * pitch;
        const std::size_t first = reader.output_scanline;
        const std::size_t count = std::min<std::size_t>(rows, reader.output_height - first);
        while (reader.output_scanline < first + count)
        {
            const std::size_t done = reader.output_scanline - first;
            if (jpeg_read_scanlines(&reader, state.band_rows.data() + done, JDIMENSION(count - done)) == 0)
                return false;
        }
        const decode_destination::band_writer::piece whole{0, pitch * count, pitch * first};
        state.writer->write(band, &whole, 1);
    }
    return state.writer->finish();
}

bool decode_into(decoding& state, const unsigned char* data, std::size_t size)
{
    jpeg_decompress_struct& reader = state.reader;
    reader.err = jpeg_std_error(&state.errors.manager);
    state.errors.manager.error_exit = give_up;
    state.errors.manager.emit_message = count_warnings;
    if (setjmp(state.errors.back) != 0)
        return false;
    jpeg_create_decompress(&reader);
    jpeg_mem_src(&reader, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&reader, JPEG_APP0 + 2, 0xFFFF);  // the ICC profile's
    if (jpeg_read_header(&reader, TRUE) != JPEG_HEADER_OK || !colour_or_grey(reader) || reader.data_precision != 8)
        return false;
    // Read before finishing: the library refuses it afterwards.
    if (!jpeg_read_icc_profile(&reader, &state.profile, &state.profile_size))
        state.profile_size = 0;
    // As FreeImage's accurate reading: the exact inverse transform and
    // smooth chroma upsampling (the library's defaults).
    reader.dct_method = JDCT_ISLOW;
    reader.do_fancy_upsampling = TRUE;
    reader.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&reader);
    const std::size_t width = reader.output_width;
    const std::size_t height = reader.output_height;
    const std::size_t pitch = (width * 4 + 3) / 4 * 4;
    if (width == 0 || height == 0 || reader.output_components != 4)
        return false;
    const int file = decode_destination::writes_to_file() ? decode_destination::lend_file(pitch * height) : -1;
    if (file >= 0)
    {
        if (!decode_in_bands(state, file, pitch))
            return false;
    }
    else
    {
        state.pixels = decode_destination::take(pitch * height);
        while (reader.output_scanline < reader.output_height)
        {
            JSAMPROW row = state.pixels + pitch * reader.output_scanline;
            jpeg_read_scanlines(&reader, &row, 1);
        }
    }
    jpeg_finish_decompress(&reader);
    if (state.errors.manager.num_warnings != 0)
        return false;
    // Rows written to a file leave a bitmap of the header only here.
    state.bitmap = file >= 0 ? FreeImage_AllocateHeader(TRUE, int(width), int(height), 32, FI_RGBA_RED_MASK,
                                                        FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK)
                             : FreeImage_ConvertFromRawBitsEx(FALSE, state.pixels, FIT_BITMAP, int(width), int(height),
                                                              int(pitch), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                                              FI_RGBA_BLUE_MASK, FALSE);
    if (state.bitmap == nullptr)
        return false;
    set_resolution(state.bitmap, reader);
    if (state.profile_size > 0)
        FreeImage_CreateICCProfile(state.bitmap, state.profile, long(state.profile_size));
    return state.errors.manager.num_warnings == 0;
}
}  // namespace

FIBITMAP* decode_upright(const unsigned char* data, std::size_t size, unsigned char*& block)
{
    block = nullptr;
    decoding state;
    try
    {
        if (!decode_into(state, data, size))
            return nullptr;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    block = state.pixels;
    state.pixels = nullptr;
    FIBITMAP* made = state.bitmap;
    state.bitmap = nullptr;
    return made;
}
}  // namespace zev::decode_jpeg
