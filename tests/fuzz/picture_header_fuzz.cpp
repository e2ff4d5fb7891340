// Any bytes, read as the header of any format the size check reads itself,
// give a claim or none and never read past their end. The first byte picks
// the format; the rest is the file's start, copied to a block of its own
// size so that a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <FreeImage.h>

#include "toolkit/image/picture_header_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int formats[] = {FIF_BMP, FIF_ICO, FIF_XBM,  FIF_XPM,  FIF_J2K, FIF_JP2, FIF_HDR, FIF_PFM,   FIF_EXR,
                                  FIF_LBM, FIF_JNG, FIF_MNG,  FIF_JXR,  FIF_KOALA, FIF_CUT, FIF_PCD, FIF_DDS, FIF_GIF,
                                  FIF_PCX, FIF_PBM, FIF_PSD,  FIF_RAS,  FIF_SGI, FIF_TARGA, FIF_WBMP, FIF_WEBP};
    if (size == 0)
        return 0;
    const int format = formats[data[0] % (sizeof formats / sizeof formats[0])];
    const std::vector<unsigned char> head(data + 1, data + size);
    zev::claimed_size claimed;
    zev::read_fixed_header(format, head.data(), head.size(), claimed);
    return 0;
}
