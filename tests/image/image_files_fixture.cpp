/*
 * Writes and reads PNG, TIFF and JPEG files directly through libpng, libtiff and libjpeg, so that
 * tests can make input files and inspect output files independently. The writers take packed rows
 * from the top down and compute the length of a row from width, samples and bits. The readers
 * return a decoded_file whose size and pixels keep their defaults when the file cannot be opened
 * or decoded. libpng and libjpeg report fatal errors by a jump back to a setjmp point, where the
 * file and the library's structs are released. A last helper runs exiftool and hands back what it
 * printed.
 */
#include "image_files_fixture.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <QFile>
#include <QProcess>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace image_test
{
namespace
{
// Gives the path as bytes in the file system's encoding, for C functions that take char pointers.
// The string is returned by value, so c_str() may be used within the same call expression but not
// stored.
std::string native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
}  // namespace

std::vector<uint8_t> read_file(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened and an empty file look the same to the caller: an empty vector.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The caller supplies height rows of row_bytes each, without padding between them. Samples of 16
// bits have to be big-endian already, since PNG stores them so and no swap is requested here.
void write_png(const QString& path, int width, int height, int channels, int bits, const std::vector<uint8_t>& pixels,
               const std::vector<uint8_t>& icc)
{
    std::FILE* file = std::fopen(native(path).c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot create " + native(path));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng returns here with a nonzero value when a later call fails. The structs and the file
    // are released first, then the failure goes on as a C++ exception.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("libpng failed");
    }
    png_init_io(png, file);
    // One channel means grey and three mean RGB; other counts are taken as RGBA.
    const int type = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, width, height, bits, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The profile has to be set before png_write_info, which writes the chunks that come ahead of
    // the pixels.
    if (!icc.empty())
        png_set_iCCP(png, info, "test profile", PNG_COMPRESSION_TYPE_BASE, icc.data(), static_cast<png_uint_32>(icc.size()));
    png_write_info(png, info);
    // Rounds up to whole bytes: ten grey pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    const std::size_t row_bytes = (static_cast<std::size_t>(width) * channels * bits + 7) / 8;
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + y * row_bytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Takes the PNG colour type itself, which opens up palettes, grey with alpha, transparent colours
// and interlacing. The alphas argument has two meanings: one alpha per palette entry for palette
// images, otherwise the samples of the single colour that is to be transparent.
void write_png_typed(const QString& path, int width, int height, int colour_type, int bits,
                     const std::vector<uint8_t>& packed_rows, const std::vector<uint8_t>& palette,
                     const std::vector<uint16_t>& alphas, bool interlaced)
{
    std::FILE* file = std::fopen(native(path).c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot create " + native(path));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("libpng failed");
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bits, colour_type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    // The palette is a flat list of red, green and blue. An incomplete last triple is dropped:
    // seven values give two entries.
    for (std::size_t i = 0; i + 2 < palette.size(); i += 3)
        entries.push_back({palette[i], palette[i + 1], palette[i + 2]});
    if (!entries.empty())
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    // A palette alpha is one byte, so the 16-bit values are narrowed here. The wider type is
    // needed for transparent colours in images of 16 bits per sample.
    std::vector<png_byte> palette_alphas(alphas.begin(), alphas.end());
    png_color_16 transparent{};
    if (!alphas.empty())
    {
        // Missing samples repeat the first one: {5} means 5, 5, 5 and {5, 6} means 5, 6, 5. Grey
        // images use the gray field and RGB images the other three.
        transparent.gray = alphas[0];
        transparent.red = alphas[0];
        transparent.green = alphas.size() > 1 ? alphas[1] : alphas[0];
        transparent.blue = alphas.size() > 2 ? alphas[2] : alphas[0];
        if (colour_type == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, palette_alphas.data(), static_cast<int>(palette_alphas.size()), nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    png_write_info(png, info);
    // Grey and palette images both end up with one sample per pixel, a brightness or an index.
    const int channels = colour_type == PNG_COLOR_TYPE_RGB          ? 3
                         : colour_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                    : 1;
    const std::size_t row_bytes = (static_cast<std::size_t>(width) * channels * bits + 7) / 8;
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    // Adam7 has seven passes. libpng expects the full set of rows in each and picks out the pixels
    // that belong to the pass, so the same rows are sent again.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(packed_rows.data() + y * row_bytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// No conversions are requested from libpng, so pixels arrive as the file stores them: palette
// images as indices, 16-bit samples big-endian, small depths packed.
decoded_file read_png(const QString& path)
{
    decoded_file result;
    std::FILE* file = std::fopen(native(path).c_str(), "rb");
    if (file == nullptr)
        return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        // Whatever was filled in before the error is dropped, so callers never see half a picture.
        return decoded_file();
    }
    png_init_io(png, file);
    png_read_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    result.channels = png_get_channels(png, info);
    result.bits_per_sample = png_get_bit_depth(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_size = 0;
    // The profile pointer refers to memory owned by the libpng structs, so the bytes are copied
    // before those are destroyed.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_size) == PNG_INFO_iCCP)
        result.icc_profile.assign(profile, profile + profile_size);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    result.pixels.resize(row_bytes * result.height);
    for (int y = 0; y < result.height; ++y)
        png_read_row(png, result.pixels.data() + y * row_bytes, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return result;
}

namespace
{
// The untyped pointer lets 8-bit and 16-bit pixels share this code. The 16-bit samples are in the
// machine's own byte order, which libtiff records in the file.
void write_tiff_rgb(const QString& path, int width, int height, int bits, const void* rgb,
                    const std::vector<uint8_t>& icc, int orientation)
{
    TIFF* tiff = TIFFOpen(native(path).c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Puts the whole picture into a single strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // Zero means that no orientation tag is written. Other values just label the file; the rows
    // are stored as given, not turned.
    if (orientation != 0)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    if (!icc.empty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    // Three pixels of 16 bits per sample take 3 * 3 * 16 / 8 = 18 bytes.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3 * bits / 8;
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(static_cast<const uint8_t*>(rgb) + y * row_bytes), y, 0);
    // Closing also writes the directory with the tags, so the file is not readable as a TIFF
    // before this call.
    TIFFClose(tiff);
}
}  // namespace

void write_tiff_8(const QString& path, int width, int height, const std::vector<uint8_t>& rgb,
                  const std::vector<uint8_t>& icc, int orientation)
{
    write_tiff_rgb(path, width, height, 8, rgb.data(), icc, orientation);
}

void write_tiff_16(const QString& path, int width, int height, const std::vector<uint16_t>& rgb, int orientation,
                   const std::vector<uint8_t>& icc)
{
    write_tiff_rgb(path, width, height, 16, rgb.data(), icc, orientation);
}

void write_tiff_one_sample(const QString& path, int width, int height, int bits, bool palette,
                           const std::vector<uint8_t>& packed_rows, const std::vector<uint16_t>& colour_map)
{
    TIFF* tiff = TIFFOpen(native(path).c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    // With a palette the samples are indices into the colour map; otherwise 0 is black and the
    // largest value white.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    if (palette)
    {
        // The map holds the reds, then the greens, then the blues, not triples. libtiff reads two
        // to the power of bits entries from each part, so 4 bits need 3 * 16 = 48 values.
        const std::size_t entries = colour_map.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, colour_map.data(), colour_map.data() + entries,
                     colour_map.data() + 2 * entries);
    }
    // Rows start on a byte boundary: five pixels of 4 bits take (20 + 7) / 8 = 3 bytes.
    const std::size_t row_bytes = (static_cast<std::size_t>(width) * bits + 7) / 8;
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(packed_rows.data() + y * row_bytes), y, 0);
    TIFFClose(tiff);
}

void write_tiff_float(const QString& path, int width, int height, const std::vector<float>& rgba)
{
    TIFF* tiff = TIFFOpen(native(path).c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32);
    // Without this tag the 32-bit samples would count as unsigned integers.
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Declares the fourth sample as alpha that has not been multiplied into the colours.
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, const_cast<float*>(rgba.data() + static_cast<std::size_t>(y) * width * 4), y, 0);
    TIFFClose(tiff);
}

decoded_file read_tiff(const QString& path)
{
    decoded_file result;
    TIFF* tiff = TIFFOpen(native(path).c_str(), "r");
    if (tiff == nullptr)
        return result;
    // TIFFGetField is variadic and writes through the pointers it gets, so these types have to
    // match the tags: 32 bits for the sizes, 16 for the compression.
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t compression = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    uint32_t profile_size = 0;
    void* profile = nullptr;
    // libtiff owns the profile memory, so the bytes are copied before the file is closed.
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profile_size, &profile) && profile != nullptr)
        result.icc_profile.assign(static_cast<uint8_t*>(profile), static_cast<uint8_t*>(profile) + profile_size);
    std::vector<uint32_t> raster(static_cast<std::size_t>(width) * height);
    // libtiff turns the picture into 8-bit RGBA with the first row at the top, whatever the file
    // stores. The channels and bits below describe this raster, so a 16-bit file also reports 8.
    // The final 0 lets decoding go on after read errors.
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
    {
        result.width = static_cast<int>(width);
        result.height = static_cast<int>(height);
        result.channels = 4;
        result.bits_per_sample = 8;
        result.tiff_compression = compression;
        result.pixels.reserve(raster.size() * 4);
        // Red sits in the lowest byte: 0xFF302010 gives 0x10, 0x20, 0x30, 0xFF.
        for (uint32_t value : raster)
            for (int c = 0; c < 4; ++c)
                result.pixels.push_back(static_cast<uint8_t>(value >> (8 * c)));  // R, G, B, A
    }
    TIFFClose(tiff);
    return result;
}

namespace
{
struct jpeg_failure
{
    // Has to stay the first member: libjpeg knows just the manager, and on_jpeg_error casts its
    // address back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that its error handler does not return, and its standard one ends the process.
// The jump hands control back to read_jpeg instead.
void on_jpeg_error(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<jpeg_failure*>(info->err)->jump, 1);
}
}  // namespace

decoded_file read_jpeg(const QString& path)
{
    decoded_file result;
    std::FILE* file = std::fopen(native(path).c_str(), "rb");
    if (file == nullptr)
        return result;
    jpeg_decompress_struct info;
    jpeg_failure failure;
    // jpeg_std_error fills in the standard handlers, so error_exit has to be replaced after it.
    // Both come before jpeg_create_decompress, which may already report an error.
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = on_jpeg_error;
    if (setjmp(failure.jump))
    {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return decoded_file();
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // The output colour space can be chosen only after the header is read, which sets a default,
    // and before decompression starts.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output sizes and component count are settled by jpeg_start_decompress, so they are read
    // after it.
    result.width = static_cast<int>(info.output_width);
    result.height = static_cast<int>(info.output_height);
    result.channels = info.output_components;
    result.bits_per_sample = 8;
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height * result.channels);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the next
    // row in the buffer.
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = result.pixels.data() + static_cast<std::size_t>(info.output_scanline) * result.width * result.channels;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return result;
}

// Waits up to 60000 ms, one minute, and returns standard output without the error text. If
// exiftool cannot be started, the result is empty.
QByteArray run_exiftool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}
}  // namespace image_test
