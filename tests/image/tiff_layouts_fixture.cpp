/*
 * Writes a TIFF of uniform pixels that follows a tiff_layout, using libtiff for all the encoding.
 * write_tiff_layout opens the file, then calls write_page for the first page, for the optional
 * half-size sub-page and for the further full-size pages, stopping at the first that fails.
 * write_page sets the tags of one directory, fills its tiles or strips and closes the directory,
 * so the order of its calls decides the order of pages in the file.
 */
#include "tests/image/tiff_layouts_fixture.h"

#include <algorithm>
#include <vector>

#include <QFile>
#include <tiffio.h>

namespace image_test
{
namespace
{
bool write_page(TIFF* tiff, const tiff_layout& layout, uint32_t width, uint32_t height, bool with_sub_page)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.sample_format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    if (layout.compression == COMPRESSION_JPEG)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    // Samples beyond those the photometric value needs must be declared as extra ones. RGB (2)
    // with 4 samples leaves 4 - 3 = 1 extra, while CMYK (5) with 4 leaves none.
    const int colour_samples = layout.photometric <= 1 || layout.photometric == 3 ? 1
                               : layout.photometric == 5                          ? 4
                                                                                  : 3;
    if (layout.samples > colour_samples)
    {
        std::vector<uint16_t> extra(std::size_t(layout.samples - colour_samples), EXTRASAMPLE_UNSPECIFIED);
        if (layout.alpha)
            extra.back() = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
    }
    if (layout.photometric == 3)
    {
        // A palette needs one entry for each possible index, so 8 bits give 256. The same array
        // serves as red, green and blue.
        std::vector<uint16_t> map(std::size_t(1) << layout.bits, 0x8000);
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    if (with_sub_page)
    {
        // Announcing one SubIFD makes libtiff take the next directory written as its child and
        // fill in the real offset, so the sub-page has to follow this page directly.
        uint64_t placeholder = 0;
        TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, &placeholder);
    }
    if (layout.tile != 0)
    {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, layout.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, layout.tile);
        // The size follows from the tags set above, so it can only be asked for after them.
        const tmsize_t size = TIFFTileSize(tiff);
        const std::vector<uint8_t> pixels(std::size_t(size), 0x50);
        for (uint32_t t = 0; t < TIFFNumberOfTiles(tiff); ++t)
            if (TIFFWriteEncodedTile(tiff, t, const_cast<uint8_t*>(pixels.data()), size) < 0)
                return false;
    }
    else
    {
        const uint32_t rows = 16;
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
        const uint32_t strips_in_plane = (height + rows - 1) / rows;
        for (uint32_t s = 0; s < TIFFNumberOfStrips(tiff); ++s)
        {
            // Separate planes number their strips plane after plane, so the row restarts with each
            // plane. At height 40 a plane has 3 strips, and strip 5 starts at row 5 % 3 * 16 = 32
            // with only 8 rows left.
            const uint32_t first_row = s % strips_in_plane * rows;
            const tmsize_t size = TIFFVStripSize(tiff, std::min(rows, height - first_row));
            const std::vector<uint8_t> pixels(std::size_t(size), 0x50);
            if (TIFFWriteEncodedStrip(tiff, s, const_cast<uint8_t*>(pixels.data()), size) < 0)
                return false;
        }
    }
    return TIFFWriteDirectory(tiff) != 0;
}
}  // namespace

bool write_tiff_layout(const QString& path, const tiff_layout& layout)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), layout.mode);
    if (tiff == nullptr)
        return false;
    bool written = write_page(tiff, layout, layout.width, layout.height, layout.sub_page);
    if (written && layout.sub_page)
        written = write_page(tiff, layout, layout.width / 2, layout.height / 2, false);
    for (int page = 1; written && page < layout.pages; ++page)
        written = write_page(tiff, layout, layout.width, layout.height, false);
    // Reached after a failed page too, so the handle is released either way.
    TIFFClose(tiff);
    return written;
}
}  // namespace image_test
