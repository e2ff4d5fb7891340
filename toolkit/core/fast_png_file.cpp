// The file forms of the fast PNG codec. A file is written through
// write_file_replacing, so a failed save never leaves a truncated image where
// a good one was.
#include "toolkit/core/fast_png.h"

#include <cstdio>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "toolkit/core/replace_file.h"

namespace zev
{
namespace
{
struct file_closer
{
    void operator()(FILE* file) const { std::fclose(file); }
};
}  // namespace

bool fast_png_encode_file(const std::string& path, const void* pixels, uint32_t width, uint32_t height,
                          uint32_t channels, uint32_t flags, const std::vector<uint8_t>& icc_profile)
{
    std::vector<uint8_t> file;
    if (!fast_png_encode(pixels, width, height, channels, file, flags, icc_profile))
        return false;

    return write_file_replacing(path, file.data(), file.size());
}

fast_png_result fast_png_decode_file(const std::string& path, std::vector<uint8_t>& out, uint32_t& width,
                                     uint32_t& height, uint32_t& channels_in_file, uint32_t wanted_channels)
{
    out.clear();
    width = height = channels_in_file = 0;
    std::unique_ptr<FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
    // A folder opens here, but it is no file to read.
    struct stat status;
    if (!file || ::fstat(::fileno(file.get()), &status) != 0 || S_ISDIR(status.st_mode))
        return fast_png_open_failed;
    if (::fseeko(file.get(), 0, SEEK_END) != 0)
        return fast_png_seek_failed;
    const off_t length = ::ftello(file.get());
    if (length < 0 || ::fseeko(file.get(), 0, SEEK_SET) != 0)
        return fast_png_seek_failed;
    if (static_cast<uint64_t>(length) > 0xFFFFFFFFull)
        return fast_png_file_too_large;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return fast_png_read_failed;
    file.reset();
    return fast_png_decode(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()), out, width,
                           height, channels_in_file, wanted_channels);
}
}  // namespace zev
