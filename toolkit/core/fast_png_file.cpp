// The file forms of the fast PNG codec. A new file is written beside its
// target under a temporary name, synced and renamed over the target, so a
// failed save never leaves a truncated image where a good one was.
#include "toolkit/core/fast_png.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev
{
namespace
{
struct file_closer
{
    void operator()(FILE* file) const { std::fclose(file); }
};

bool write_all(int descriptor, const uint8_t* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Creates a new hidden file in the folder of path, with the permissions a
// new file gets (0666 less the umask), and returns its descriptor and name.
// The name does not grow with the target's, which may be as long as a name
// can be.
int create_temporary_beside(const std::string& path, std::string& temporary_path)
{
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary_path =
            folder + ".fast-png-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int descriptor = ::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}
}  // namespace

bool fast_png_encode_file(const std::string& path, const void* pixels, uint32_t width, uint32_t height,
                          uint32_t channels, uint32_t flags, const std::vector<uint8_t>& icc_profile)
{
    std::vector<uint8_t> file;
    if (!fast_png_encode(pixels, width, height, channels, file, flags, icc_profile))
        return false;

    std::string temporary_path;
    const int descriptor = create_temporary_beside(path, temporary_path);
    if (descriptor < 0)
        return false;
    bool ok = write_all(descriptor, file.data(), file.size());
    ok = ::fsync(descriptor) == 0 && ok;
    ok = ::close(descriptor) == 0 && ok;
    ok = ok && std::rename(temporary_path.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary_path.c_str());
    return ok;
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
