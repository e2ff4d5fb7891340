// The floor of a JPEG load: libjpeg-turbo decoding straight into 32-bit
// pixels, into a buffer kept from one load to the next, as a program would
// that only shows the photo.
#pragma once

#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace bench
{
class jpeg_floor
{
public:
    // Decodes the file; false when it is no JPEG this can read.
    bool load(const char* path)
    {
        FILE* file = std::fopen(path, "rb");
        if (file == nullptr)
            return false;
        jpeg_decompress_struct reader;
        jpeg_error_mgr errors;
        reader.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&reader);
        jpeg_stdio_src(&reader, file);
        const bool ok = jpeg_read_header(&reader, TRUE) == JPEG_HEADER_OK;
        if (ok)
        {
            reader.out_color_space = JCS_EXT_BGRX;
            jpeg_start_decompress(&reader);
            width = int(reader.output_width);
            height = int(reader.output_height);
            const size_t stride = size_t(width) * 4;
            if (pixels.size() < stride * size_t(height))
                pixels.resize(stride * size_t(height));
            while (reader.output_scanline < reader.output_height)
            {
                JSAMPROW row = pixels.data() + stride * reader.output_scanline;
                jpeg_read_scanlines(&reader, &row, 1);
            }
            jpeg_finish_decompress(&reader);
        }
        jpeg_destroy_decompress(&reader);
        std::fclose(file);
        return ok;
    }

    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};
}  // namespace bench
