// A file whose reads stall, as on a disk or share that has stopped
// answering: a tiny file system in user space, served by this process over
// /dev/fuse, with one regular file whose every read waits until the guard
// lets go. A reader waits in the kernel and cannot be killed meanwhile, like
// a reader of a stalled disk. Needs /dev/fuse and the right to mount; the
// guard tells why when it cannot (the caller skips).
//
// What stalls is chosen: the file's reads, a look at the file (its lookup,
// as a stat of it asks), the making of any new file in the folder (a
// write-stalled folder; a look at the listed file answers, its reads fail),
// or the opening of the folder to list it. Or one step of writing a file
// the share lets be made (it keeps the names and sizes, not the bytes):
// its bytes, its fsync, its flush at a close, or a rename in the folder. Or
// the flush at a close of the file, once read; or its reads and that flush.
// Looks may stall from a moment the test chooses, as a share that stops
// answering while the program runs.
//
// A safety net lets the reads go after `release_after_seconds`, so that a
// reader that wrongly waits makes its test fail instead of hanging; the test
// asks released_by_safety_net(). Or the test lets the share answer, late but
// whole (let_go): the calls held are answered as if they had never waited,
// and the files made keep their bytes, so that what was written can be read
// back. The net counts from the mount, over the
// whole test's work, so it is lengthened where that work runs slower (the
// sanitized build).
#pragma once

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "tests/support/sanitizer_time.h"

namespace test_support
{
// The waiting routine's deadline the stall tests set. Long enough that a
// side file's fsync on a busy machine never reaches it (one second did),
// short beside the safety net that would release the stalled call.
constexpr int stall_deadline_seconds = 3;
// How the boxes say that deadline.
constexpr const char* stall_deadline_text = "within 3 s";

enum class stalling_call
{
    read,
    look,
    create,
    list,
    write_bytes,
    write_fsync,
    write_flush,
    write_rename,
    // The flush at a close of the share's file, whose reads answer.
    read_close,
    // The file's reads and the flush at every close of it, as on a share
    // that stopped answering anything of the file once it was opened.
    read_and_close
};

class stalled_mount
{
public:
    // With bytes, the file holds them (its size theirs) and a read that
    // does not stall gives them, so that a photo on the share can be opened
    // before its folder's listing stalls.
    stalled_mount(const std::string& file_name, uint64_t file_size, int release_after_seconds = 20,
                  stalling_call what = stalling_call::read, std::string bytes = std::string())
        : name(file_name),
          size(bytes.empty() ? file_size : bytes.size()),
          release_after(release_after_seconds * sanitizer_time_scale()),
          stalls(what),
          content(std::move(bytes))
    {
        if (!folder.isValid())
        {
            why_not = "no temporary folder";
            return;
        }
        device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device < 0)
        {
            why_not = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
            return;
        }
        if (::pipe2(wake, O_CLOEXEC) != 0)
        {
            why_not = "no pipe";
            return;
        }
        const std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id=" +
                                    std::to_string(::getuid()) + ",group_id=" + std::to_string(::getgid());
        if (::mount("veltrim-stall", mount_point().c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        {
            why_not = std::string("a user-space file system cannot be mounted here: ") + std::strerror(errno);
            return;
        }
        mounted = true;
        // Before the server starts: it reads the time for its safety net.
        started = std::chrono::steady_clock::now();
        server = std::thread([this] { serve(); });
    }

    ~stalled_mount()
    {
        release();
        if (mounted)
            ::umount2(mount_point().c_str(), MNT_DETACH);
        if (server.joinable())
        {
            stopping = true;
            (void)!::write(wake[1], "x", 1);
            server.join();
        }
        for (int end : wake)
            if (end >= 0)
                ::close(end);
        if (device >= 0)
            ::close(device);
    }

    stalled_mount(const stalled_mount&) = delete;
    stalled_mount& operator=(const stalled_mount&) = delete;

    // Empty when the mount is up; else why not.
    const std::string& unavailable() const { return why_not; }
    QString path() const { return QString::fromStdString(mount_point() + "/" + name); }
    QString folder_path() const { return QString::fromStdString(mount_point()); }
    // Calls (reads, looks or creations) that have reached the file system and wait.
    int stalled_reads() const { return stalled_count.load(); }
    bool released_by_safety_net() const { return safety_net_fired.load(); }

    // A share that answers at first and stops answering later: until
    // stall_now(), a look at the file answers at once that it is not there
    // (a folder not made yet, of which the kernel keeps no note); from then
    // on, looks at it stall. For the look stalls only.
    void answer_until_stall_now() { absent_until_stalled = true; }
    void stall_now() { absent_until_stalled = false; }

    // From now on every read fails at once, the waiting ones too.
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        stalling = false;
        for (uint64_t unique : pending)
            answer(unique, -EIO, nullptr, 0);
        pending.clear();
        held.clear();
    }

    // The share answers from now on: the calls waiting are carried out and
    // answered as if they had not waited (a share that answers late).
    void let_go()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stalling = false;
            letting_go = true;
        }
        (void)!::write(wake[1], "x", 1);
    }

private:
    std::string mount_point() const { return folder.path().toStdString(); }

    void answer(uint64_t unique, int error, const void* payload, size_t length)
    {
        std::vector<char> message(sizeof(fuse_out_header) + length);
        fuse_out_header header{};
        header.len = uint32_t(message.size());
        header.error = error;
        header.unique = unique;
        std::memcpy(message.data(), &header, sizeof header);
        if (length > 0)
            std::memcpy(message.data() + sizeof header, payload, length);
        (void)!::write(device, message.data(), message.size());
    }

    // The nodes of files made on the share, by name, and their sizes.
    uint64_t made_node(const std::string& made_name) const
    {
        const auto found = made.find(made_name);
        return found == made.end() ? 0 : found->second;
    }

    fuse_entry_out entry_of(uint64_t node) const
    {
        fuse_entry_out out{};
        out.nodeid = node;
        out.generation = 1;
        out.entry_valid = out.attr_valid = 60;
        out.attr = attributes(node);
        return out;
    }

    // Whether a step of a write in hand stalls: on a made file only, so that
    // the photo's own reads and closes answer.
    bool holds_write(stalling_call step, uint64_t node, uint64_t unique)
    {
        return stalls == step && node > 2 && hold(unique);
    }

    fuse_attr attributes(uint64_t node) const
    {
        fuse_attr attr{};
        attr.ino = node;
        attr.nlink = 1;
        attr.uid = ::getuid();
        attr.gid = ::getgid();
        attr.blksize = 4096;
        attr.mtime = attr.ctime = attr.atime = 1700000000;
        if (node == FUSE_ROOT_ID)
            attr.mode = S_IFDIR | 0755;
        else if (node > 2)
        {
            const auto found = made_sizes.find(node);
            attr.mode = S_IFREG | 0644;
            attr.size = found == made_sizes.end() ? 0 : found->second;
        }
        else
        {
            attr.mode = S_IFREG | 0644;
            attr.size = size;
            attr.blocks = (size + 511) / 512;
        }
        return attr;
    }

    void serve()
    {
        std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 1024 * 1024);
        while (!stopping)
        {
            if (release_after > 0 && stalling &&
                std::chrono::steady_clock::now() - started > std::chrono::seconds(release_after))
            {
                safety_net_fired = true;
                release();
            }
            pollfd watched[2] = {{device, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(watched, 2, 100) <= 0)
                continue;
            if (watched[1].revents != 0)
            {
                char woken[16];
                (void)!::read(wake[0], woken, sizeof woken);
                answer_held();
                continue;
            }
            const ssize_t got = ::read(device, buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT))
                continue;
            if (got < ssize_t(sizeof(fuse_in_header)))
                return;  // unmounted
            fuse_in_header header;
            std::memcpy(&header, buffer.data(), sizeof header);
            const char* body = buffer.data() + sizeof header;
            // The call as it came, should handle() hold it (for let_go).
            holding_header = &header;
            holding_body = body;
            handle(header, body);
        }
    }

    // The calls held, carried out now (on the server's thread, where the
    // made files are kept).
    void answer_held()
    {
        std::vector<std::pair<fuse_in_header, std::string>> waiting;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!letting_go)
                return;
            waiting.swap(held);
            pending.clear();
        }
        for (const auto& [header, body] : waiting)
            handle(header, body.data());
    }

    void handle(const fuse_in_header& header, const char* body)
    {
        switch (header.opcode)
        {
        case FUSE_INIT:
        {
            fuse_init_in in;
            std::memcpy(&in, body, sizeof in);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = std::min<uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = in.max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = 128 * 1024;
            out.time_gran = 1;
            answer(header.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_LOOKUP:
        {
            if (header.nodeid == FUSE_ROOT_ID && made_node(body) != 0)
            {
                const fuse_entry_out out = entry_of(made_node(body));
                answer(header.unique, 0, &out, sizeof out);
                return;
            }
            if (header.nodeid != FUSE_ROOT_ID || name != body)
            {
                answer(header.unique, -ENOENT, nullptr, 0);
                return;
            }
            if (absent_until_stalled)
            {
                answer(header.unique, -ENOENT, nullptr, 0);
                return;
            }
            if (stalls == stalling_call::look && hold(header.unique))
                return;
            fuse_entry_out out{};
            out.nodeid = 2;
            out.generation = 1;
            out.entry_valid = out.attr_valid = 60;
            out.attr = attributes(2);
            answer(header.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_GETATTR:
        {
            fuse_attr_out out{};
            out.attr_valid = 60;
            out.attr = attributes(header.nodeid);
            answer(header.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_OPEN:
        {
            // Direct: every read comes here and waits, none is served from a cache.
            fuse_open_out out{};
            out.fh = 1;
            out.open_flags = FOPEN_DIRECT_IO;
            answer(header.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_CREATE:
            if (writes())
            {
                // Made, and opened as the share's own file is.
                const std::string made_name = body + sizeof(fuse_create_in);
                const uint64_t node = next_node++;
                made[made_name] = node;
                made_sizes[node] = 0;
                struct
                {
                    fuse_entry_out entry;
                    fuse_open_out open;
                } out{entry_of(node), {}};
                out.open.fh = node;
                out.open.open_flags = FOPEN_DIRECT_IO;
                answer(header.unique, 0, &out, sizeof out);
                return;
            }
            [[fallthrough]];
        case FUSE_MKNOD:
            if (stalls != stalling_call::create || !hold(header.unique))
                answer(header.unique, stalls == stalling_call::create ? -EIO : -ENOSYS, nullptr, 0);
            return;
        case FUSE_WRITE:
        {
            if (holds_write(stalling_call::write_bytes, header.nodeid, header.unique))
                return;
            fuse_write_in in;
            std::memcpy(&in, body, sizeof in);
            made_sizes[header.nodeid] = std::max<uint64_t>(made_sizes[header.nodeid], in.offset + in.size);
            std::string& kept = made_bytes[header.nodeid];
            if (kept.size() < in.offset + in.size)
                kept.resize(in.offset + in.size);
            kept.replace(in.offset, in.size, body + sizeof in, in.size);
            fuse_write_out out{};
            out.size = in.size;
            answer(header.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_FSYNC:
            if (!holds_write(stalling_call::write_fsync, header.nodeid, header.unique))
                answer(header.unique, 0, nullptr, 0);
            return;
        case FUSE_RENAME:
        {
            if (stalls == stalling_call::write_rename && hold(header.unique))
                return;
            const char* old_name = body + sizeof(fuse_rename_in);
            const std::string new_name = old_name + std::strlen(old_name) + 1;
            const uint64_t node = made_node(old_name);
            if (node == 0)
            {
                answer(header.unique, -EACCES, nullptr, 0);
                return;
            }
            made.erase(old_name);
            made[new_name] = node;
            answer(header.unique, 0, nullptr, 0);
            return;
        }
        case FUSE_UNLINK:
            answer(header.unique, made.erase(body) > 0 ? 0 : -ENOENT, nullptr, 0);
            return;
        case FUSE_READ:
            if ((stalls == stalling_call::read || stalls == stalling_call::read_and_close) && hold(header.unique))
                return;
            if (header.nodeid > 2)
            {
                fuse_read_in in;
                std::memcpy(&in, body, sizeof in);
                const std::string& kept = made_bytes[header.nodeid];
                const uint64_t from = std::min<uint64_t>(in.offset, kept.size());
                const uint64_t count = std::min<uint64_t>(in.size, kept.size() - from);
                answer(header.unique, 0, kept.data() + from, count);
            }
            else if (content.empty())
                answer(header.unique, -EIO, nullptr, 0);
            else
            {
                fuse_read_in in;
                std::memcpy(&in, body, sizeof in);
                const uint64_t from = std::min<uint64_t>(in.offset, content.size());
                const uint64_t count = std::min<uint64_t>(in.size, content.size() - from);
                answer(header.unique, 0, content.data() + from, count);
            }
            return;
        case FUSE_OPENDIR:
            if (stalls == stalling_call::list && hold(header.unique))
                return;
            answer(header.unique, stalls == stalling_call::list ? -EIO : -ENOSYS, nullptr, 0);
            return;
        case FUSE_FLUSH:
            if ((stalls == stalling_call::read_close || stalls == stalling_call::read_and_close) &&
                header.nodeid == 2 && hold(header.unique))
                return;
            if (!holds_write(stalling_call::write_flush, header.nodeid, header.unique))
                answer(header.unique, 0, nullptr, 0);
            return;
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
            answer(header.unique, 0, nullptr, 0);
            return;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            return;  // no answer: a killed reader still waits for its read
        default:
            answer(header.unique, -ENOSYS, nullptr, 0);
            return;
        }
    }

    // Whether files can be made: the share stalls a step of their write.
    bool writes() const
    {
        return stalls == stalling_call::write_bytes || stalls == stalling_call::write_fsync ||
               stalls == stalling_call::write_flush || stalls == stalling_call::write_rename;
    }

    // Keeps the call waiting while stalling; false once released.
    bool hold(uint64_t unique)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!stalling)
            return false;
        pending.push_back(unique);
        const uint32_t length = holding_header->len - uint32_t(sizeof(fuse_in_header));
        held.emplace_back(*holding_header, std::string(holding_body, length));
        ++stalled_count;
        return true;
    }

    const std::string name;
    const uint64_t size;
    const int release_after;
    const stalling_call stalls;
    const std::string content;
    QTemporaryDir folder;
    std::string why_not;
    int device = -1;
    int wake[2] = {-1, -1};
    bool mounted = false;
    std::thread server;
    std::chrono::steady_clock::time_point started;
    std::atomic<bool> stopping{false};
    std::atomic<bool> safety_net_fired{false};
    std::atomic<int> stalled_count{0};
    std::mutex mutex;
    std::atomic<bool> stalling{true};
    std::atomic<bool> absent_until_stalled{false};
    std::vector<uint64_t> pending;
    std::vector<std::pair<fuse_in_header, std::string>> held;
    bool letting_go = false;
    // Served by the server's thread alone.
    const fuse_in_header* holding_header = nullptr;
    const char* holding_body = nullptr;
    std::map<std::string, uint64_t> made;
    std::map<uint64_t, uint64_t> made_sizes;
    std::map<uint64_t, std::string> made_bytes;
    uint64_t next_node = 3;
};
// The threads of this process waiting for a user-space file system's answer
// (a read, look or making stuck on a stalled mount).
inline int threads_waiting_on_a_share()
{
    int waiting = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        QFile channel(QStringLiteral("/proc/self/task/%1/wchan").arg(task));
        if (channel.open(QIODevice::ReadOnly) && channel.readAll().startsWith("request_wait_answer"))
            ++waiting;
    }
    return waiting;
}
}  // namespace test_support
