#include "toolkit/core/replace_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <climits>
#include <unistd.h>

#include "toolkit/core/descriptor_io.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/scope.h"

namespace zev
{
namespace
{
// The file a chain of symbolic links ends at (the path itself when it is no
// link or does not exist); a chain longer than the system's limit is left as
// it is, and the rename then replaces the link.
std::string final_target(std::string path)
{
    for (int depth = 0; depth < 40; ++depth)
    {
        // Looked at by the child kept for looks: a folder that stalls (or
        // one where a making is stuck, which holds the folder) holds it.
        if (!look_aside(QByteArray::fromStdString(path)).is_link)
            return path;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size())
            return path;
        const std::string link(target.data(), static_cast<std::size_t>(length));
        if (link.empty())
            return path;
        if (link.front() == '/')
            path = link;
        else
        {
            const std::size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
    return path;
}

// A file system that keeps no permission bits (a FAT card, some FUSE
// mounts) refuses to set them on a file this process made; the file is
// written all the same, with the bits that file system gives every file.
bool mode_kept_or_unkeepable(int result)
{
    return result == 0 || errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS;
}
}  // namespace

int create_temporary_beside(const std::string& path, std::string& temporary_path, const std::string& ending,
                            const std::string& lead)
{
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary_path = folder + "." + lead + "veltrim-" + this_writer().text() + "-" + std::to_string(counter++) +
                         (ending.empty() ? std::string(".tmp") : ending);
        // Made by a child kept for that: a drive that stalls holds it, not
        // this thread.
        const int descriptor = create_aside(QByteArray::fromStdString(temporary_path));
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

QString create_temporary_beside(const QString& path)
{
    std::string temporary_path;
    const int descriptor = create_temporary_beside(QFile::encodeName(path).toStdString(), temporary_path);
    if (descriptor < 0)
        return QString();
    ::close(descriptor);
    return QFile::decodeName(QByteArray::fromStdString(temporary_path));
}

namespace
{
thread_local write_failure last_failure;
}  // namespace

write_failure take_last_write_failure()
{
    return std::exchange(last_failure, {});
}

bool write_file_replacing(const std::string& path, const void* data, std::size_t size, write_failure* failure)
{
    write_failure ignored;
    write_failure& why = failure != nullptr ? *failure : ignored;
    why = {};
    // Kept for the caller when the write fails.
    const zev::scope_exit remember([&why] {
        if (why.error != 0)
            last_failure = why;
    });
    if (path.empty() || (data == nullptr && size > 0))
    {
        why = {true, EINVAL};
        return false;
    }
    const std::string target = final_target(path);
    std::string temporary_path;
    const int descriptor = create_temporary_beside(target, temporary_path);
    if (descriptor < 0)
    {
        why = {true, errno};
        return false;
    }
    const auto step = [&why](bool done) {
        if (!done && why.error == 0)
            why.error = errno != 0 ? errno : EIO;
        return done;
    };
    // The replaced file's permission bits, set before any byte is written;
    // a new file keeps those it was made with.
    bool ok = true;
    struct stat replaced;
    if (::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        ok = step(mode_kept_or_unkeepable(::fchmod(descriptor, replaced.st_mode & 07777)));
    ok = ok && step(zev::write_all(descriptor, data, size));
    ok = ok && step(::fsync(descriptor) == 0);
    ok = step(::close(descriptor) == 0) && ok;
    ok = ok && step(std::rename(temporary_path.c_str(), target.c_str()) == 0);
    if (!ok)
        ::unlink(temporary_path.c_str());
    return ok;
}

bool write_file_replacing(const QString& path, const void* data, std::size_t size, write_failure* failure)
{
    return write_file_replacing(QFile::encodeName(path).toStdString(), data, size, failure);
}

bool write_file_replacing(const QString& path, const QByteArray& bytes, write_failure* failure)
{
    return write_file_replacing(path, bytes.constData(), static_cast<std::size_t>(bytes.size()), failure);
}

QString create_temporary_like(const QString& path)
{
    // The extension only, and only a short one made of letters and digits:
    // it never makes the name long, and never holds a separator.
    const QString suffix = QFileInfo(path).suffix();
    std::string ending;
    if (!suffix.isEmpty() && suffix.size() <= 8 &&
        std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
        ending = ".tmp." + suffix.toStdString();
    // The first characters of the name tell whose temporary it is.
    QString lead = QFileInfo(path).completeBaseName().left(24);
    if (!lead.isEmpty() && QChar(lead.back()).isHighSurrogate())
        lead.chop(1);
    std::string temporary_path;
    const int descriptor = create_temporary_beside(final_target(QFile::encodeName(path).toStdString()), temporary_path,
                                                   ending, lead.isEmpty() ? std::string() : (lead + '.').toStdString());
    if (descriptor < 0)
        return QString();
    ::close(descriptor);
    return QFile::decodeName(QByteArray::fromStdString(temporary_path));
}

bool is_temporary_name(const std::string& name, temporary_name* found)
{
    // As create_temporary_beside and create_temporary_like name them: a
    // dot, the lead (a name's first characters and a dot) when there is
    // one, "veltrim-<writer>-<count>", ".tmp" or ".tmp.<extension>"; and the
    // tag tool's own suffix after that. Earlier versions named the process
    // alone.
    static const std::string ending = R"(-[0-9]+\.tmp(?:\.[A-Za-z0-9]{1,8})?(?:_exiftool_tmp|_original)?$)";
    static const std::regex current(R"(^\.(?:.*\.)?veltrim-([0-9a-f]{8})-([0-9]{1,19})-([0-9]{1,9})-([0-9]{1,19}))" +
                                    ending);
    static const std::regex legacy(R"(^\.(?:.*\.)?veltrim-([0-9]{1,9}))" + ending);
    std::smatch matched;
    temporary_name result;
    if (std::regex_match(name, matched, current))
    {
        result.writer.host = matched[1].str();
        result.writer.pid_namespace = std::stoull(matched[2].str());
        result.writer.process = std::stol(matched[3].str());
        result.writer.started = std::stoull(matched[4].str());
    }
    else if (std::regex_match(name, matched, legacy))
    {
        result.legacy = true;
        result.writer.process = std::stol(matched[1].str());
    }
    else
        return false;
    if (found != nullptr)
        *found = result;
    return true;
}

bool replace_with(const QString& temporary, const QString& path)
{
    const std::string source = QFile::encodeName(temporary).toStdString();
    const std::string target = final_target(QFile::encodeName(path).toStdString());
    struct stat replaced;
    if (::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
        !mode_kept_or_unkeepable(::chmod(source.c_str(), replaced.st_mode & 07777)))
        return false;
    const int descriptor = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced && std::rename(source.c_str(), target.c_str()) == 0;
}
}  // namespace zev
