#include "toolkit/core/path_aside.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include <QtGlobal>

#include "toolkit/core/aside_child.h"
#include "toolkit/core/descriptor_io.h"
#include "toolkit/core/mount_table.h"
#include "toolkit/core/path_calls_wire.h"
#include "toolkit/core/process_state.h"
#include "toolkit/core/write_steps.h"

namespace zev
{
namespace
{
using path_wire::asked_canonical;
using path_wire::asked_create;
using path_wire::asked_free_bytes;
using path_wire::asked_link_target;
using path_wire::asked_listing;
using path_wire::asked_look;
using path_wire::canonical_here;
using path_wire::free_bytes_here;
using path_wire::link_target_here;
using path_wire::look_here;
using path_wire::look_reply;
using path_wire::record_head;
using path_wire::request;
using path_wire::walk_folder;

// How many children that answered are kept for the next calls.
constexpr size_t kept_most = 4;
}  // namespace


namespace
{
using child = aside_child_handle;

std::atomic<int> patience_ms{35000};
// Since when the program closes, on the steady clock in milliseconds; -1: not.
std::atomic<int64_t> closing_since_ms{-1};
// Whether a call was given up since the program started closing: its drive
// is stuck, and every later call of the close on that drive gives up at
// once, so that the close waits one grace a stuck drive, not one a call. A
// call on another drive waits its own grace: the edits a stuck share could
// not take are still kept in the user's own folder.
std::atomic<bool> given_up_while_closing{false};
// The mount points of the drives given up; an empty one, of a path the
// mount table did not place, counts for all.
struct stuck_list
{
    std::mutex mutex;
    struct drive
    {
        std::string mount_point;
    };
    std::vector<drive> drives;
};

// Never destroyed: a call beside the caller, which nothing joins, may give
// up or ask while the program's static objects are being destroyed.
stuck_list& stuck()
{
    static stuck_list* made = new stuck_list;
    return *made;
}
std::atomic<int> closing_graces_waited{0};

int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Made readable when the program starts closing: waits then look at their
// deadline again.
int closing_event()
{
    static const int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return event;
}

// The mount point of the drive that holds a path; empty when unknown.
std::string drive_of(const QByteArray& path)
{
    const QByteArray whole = whole_path(path);
    return mount_point_holding(parse_mount_table(read_kernel_text("/proc/self/mountinfo")),
                               std::string(whole.constData(), size_t(whole.size())));
}

void forget_stuck_drives()
{
    std::lock_guard<std::mutex> lock(stuck().mutex);
    stuck().drives.clear();
}

// Whether the drive was given up (the stuck list's mutex held).
bool known_stuck(const std::string& drive)
{
    const std::vector<stuck_list::drive>& drives = stuck().drives;
    return std::any_of(drives.begin(), drives.end(), [&drive](const stuck_list::drive& given_up) {
        return given_up.mount_point.empty() || given_up.mount_point == drive;
    });
}

// Whether a call on path gives up at once: its drive was found stuck since
// the program started closing.
bool drive_stuck(const QByteArray& path)
{
    if (closing_since_ms.load() < 0 || !given_up_while_closing.load())
        return false;
    const std::string drive = drive_of(path);
    std::lock_guard<std::mutex> lock(stuck().mutex);
    return drive.empty() || known_stuck(drive);
}

// A call's own deadline once the program closed (at closing): its patience,
// or its grace.
int64_t own_deadline(int64_t started_ms, int grace_ms, int64_t patience, int64_t closing)
{
    return std::min(started_ms + (patience >= 0 ? patience : patience_ms.load()),
                    std::max(closing, started_ms) + grace_ms);
}

// A call's deadline: its patience, or its grace once the program closes (at
// once when its drive was found stuck during the close).
int64_t deadline_of(const QByteArray& path, int64_t started_ms, int grace_ms, int64_t patience = -1)
{
    const int64_t deadline = started_ms + (patience >= 0 ? patience : patience_ms.load());
    const int64_t closing = closing_since_ms.load();
    if (closing < 0)
        return deadline;
    if (drive_stuck(path))
        return std::min(deadline, closing);
    return own_deadline(started_ms, grace_ms, patience, closing);
}

int64_t deadline_of(const QByteArray& path, int64_t started_ms)
{
    return deadline_of(path, started_ms, closing_grace_milliseconds);
}

// How long a wait polls before it looks at its deadline again: while the
// program closes, a call already waiting on a drive that another call found
// stuck ends with that call, not at the end of a grace of its own.
int poll_slice(int64_t left, int64_t closing)
{
    constexpr int64_t closing_look_ms = 50;
    return int(std::min<int64_t>(left, closing >= 0 ? closing_look_ms : 60000));
}

// The kept child this thread waits on for an answer (-1: none, or a fresh
// one): a kept child is only a saving, and one found stopped in the middle
// of its call is given up at once, so that a fresh one serves the call.
thread_local pid_t kept_child_answering = -1;

// How often a kept child's call looks whether the child was stopped.
constexpr int64_t stopped_look_ms = 100;

// Waits until the child's answer can be read; false at the call's deadline,
// or at once when the kept child it waits on was stopped.
// What ended this thread's last call given up.
thread_local given_up_by last_given_up = given_up_by::none;

// A call given up at once, its drive found stuck during the close.
bool given_up_on_stuck_drive(const QByteArray& path)
{
    if (!drive_stuck(path))
        return false;
    last_given_up = given_up_by::close;
    return true;
}

bool answer_ready(const QByteArray& path, int channel, int64_t started_ms, int grace_ms = closing_grace_milliseconds,
                  int64_t patience = -1)
{
    for (;;)
    {
        const int64_t closing = closing_since_ms.load();
        const int64_t left = deadline_of(path, started_ms, grace_ms, patience) - now_ms();
        if (left <= 0)
            return false;
        const pid_t kept = kept_child_answering;
        int slice = poll_slice(left, closing);
        if (kept > 0)
            slice = int(std::min<int64_t>(slice, stopped_look_ms));
        pollfd watched[2] = {{channel, POLLIN, 0}, {closing_event(), POLLIN, 0}};
        const int ready = ::poll(watched, closing >= 0 || watched[1].fd < 0 ? 1 : 2, slice);
        if (ready > 0 && watched[0].revents != 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready == 0 && kept > 0 && process_stopped(kept))
            return false;
    }
}

// Marks the kept child whose answer this thread waits for, for the scope.
class answering_child
{
public:
    answering_child(pid_t child, bool kept) : before(kept_child_answering)
    {
        kept_child_answering = kept ? child : -1;
    }
    ~answering_child() { kept_child_answering = before; }
    answering_child(const answering_child&) = delete;
    answering_child& operator=(const answering_child&) = delete;

private:
    pid_t before;
};

bool read_answer(const QByteArray& path, int channel, void* data, size_t length, int64_t started_ms)
{
    return read_all(channel, data, length,
                    [&path, channel, started_ms] { return answer_ready(path, channel, started_ms); });
}

std::atomic<bool> calls_aside{true};
std::atomic<int> children_started{0};

// A new child of the file service, counted when it started (an id of 0 or
// less: it did not).
child start_files_child()
{
    child started;
    started.id = start_aside_child({QByteArray(aside_files_service)}, &started.channel);
    if (started.id > 0)
        ++children_started;
    return started;
}

// A kept child that answers its ping, else a fresh one (*reused says which).
child take_child(bool* reused = nullptr)
{
    bool was_kept = false;
    const child taken = take_aside_child(aside_files_service, &was_kept);
    if (taken.id > 0 && !was_kept)
        ++children_started;
    if (reused != nullptr)
        *reused = was_kept;
    return taken;
}

void keep_aside_child(const child& answered)
{
    keep_aside_child(aside_files_service, answered);
}

enum class asked_outcome
{
    answered,
    not_in_time,
    no_child  // the caller makes the call itself
};

// A call on path (started then, with this grace and patience) was given up
// at its deadline: while the program closes, its drive is stuck. A call that
// ended with another given up on its drive, before its own grace ran out,
// waited no grace of its own; nor did one that ends once its drive is known
// stuck, though its own grace ran out meanwhile: a call that began to wait a
// moment after the close began sees the drive given up only at its next look
// (up to a poll slice later), when its grace, started that moment later, may
// have ended too. The close waits one grace a stuck drive.
void note_given_up(const QByteArray& path, int64_t started_ms, int grace_ms, int64_t patience = -1)
{
    const int64_t closing = closing_since_ms.load();
    // What ended the wait is told by the call's own deadlines, read now: a
    // call whose patience had not run out was cut short by the close.
    last_given_up =
        closing >= 0 && now_ms() < started_ms + (patience >= 0 ? patience : patience_ms.load())
            ? given_up_by::close
            : given_up_by::deadline;
    if (closing < 0)
        return;
    const int64_t own = own_deadline(started_ms, grace_ms, patience, closing);
    if (now_ms() < own)
        return;
    const std::string drive = drive_of(path);
    {
        std::lock_guard<std::mutex> lock(stuck().mutex);
        if (known_stuck(drive))
            return;  // the drive's grace already counted
        stuck().drives.push_back({drive});
    }
    given_up_while_closing = true;
    ++closing_graces_waited;
    // Said for each grace waited: a slow end is told apart from a drive that
    // does not answer.
    qWarning("A file call on '%s' did not answer while the program closed; the rest of the close's work on its "
             "drive '%s' is given up.",
             path.constData(), drive.empty() ? "(unknown)" : drive.c_str());
}

// Asks a kept child (or a new one) and reads its answer with read_reply. A
// child that failed (ended, or answered nonsense) is ended and another asked
// once; one that did not answer in time is given up.
template <typename Read>
asked_outcome ask_aside(uint32_t what, const QByteArray& asked_path, Read read_reply)
{
    if (!calls_aside.load())
        return asked_outcome::no_child;
    const QByteArray path = whole_path(asked_path);
    if (path.size() > PATH_MAX)
        return asked_outcome::no_child;
    if (given_up_on_stuck_drive(path))
        return asked_outcome::not_in_time;
    int64_t started = now_ms();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        bool reused = false;
        const child asked = take_child(&reused);
        if (asked.id <= 0)
            return asked_outcome::no_child;
        const request head{what, uint32_t(path.size()), 0};
        const bool sent = send_to_child(asked.channel, &head, sizeof head) &&
                          send_to_child(asked.channel, path.constData(), size_t(path.size()));
        bool answered = false;
        {
            const answering_child watched(asked.id, reused && attempt == 0);
            answered = sent && read_reply(path, asked.channel, started);
        }
        if (answered)
        {
            keep_aside_child(asked);
            return asked_outcome::answered;
        }
        // A kept child that stopped answering itself (stopped after its
        // ping, found so while its answer was awaited), not the drive: the
        // call is tried once more on a fresh one.
        const bool child_failed = reused && attempt == 0 && !process_can_answer(asked.id);
        end_aside_child(asked.id, asked.channel);
        if (child_failed && !drive_stuck(path))
        {
            started = now_ms();
            continue;
        }
        if (sent && deadline_of(path, started) <= now_ms())
        {
            note_given_up(path, started, closing_grace_milliseconds);
            return asked_outcome::not_in_time;
        }
    }
    return asked_outcome::no_child;
}

path_status status_of(const look_reply& reply)
{
    path_status status;
    status.exists = reply.exists != 0;
    status.is_link = reply.is_link != 0;
    status.mode = mode_t(reply.mode);
    status.readable = reply.readable != 0;
    status.size = reply.size;
    status.modified_seconds = reply.seconds;
    status.modified_nanoseconds = reply.nanoseconds;
    status.device = reply.device;
    status.inode = reply.inode;
    status.changed_seconds = reply.changed_seconds;
    status.changed_nanoseconds = reply.changed_nanoseconds;
    return status;
}

bool keep_entry(const char* name, size_t length, unsigned char type, void* context)
{
    static_cast<std::vector<folder_entry>*>(context)->push_back({QByteArray(name, int(length)), type});
    return true;
}

// Reads a listing's records as they come, in pieces.
bool read_listing(const QByteArray& path, int channel, std::vector<folder_entry>& entries, bool& whole,
                  int64_t started_ms)
{
    QByteArray pending;
    char piece[64 * 1024];
    for (;;)
    {
        int at = 0;
        while (pending.size() - at >= int(record_head))
        {
            uint16_t length = 0;
            std::memcpy(&length, pending.constData() + at, sizeof length);
            const unsigned char type = static_cast<unsigned char>(pending.at(at + 2));
            if (length == 0)
            {
                whole = type == 0;
                return pending.size() == at + int(record_head);
            }
            if (pending.size() - at < int(record_head) + length)
                break;
            entries.push_back({pending.mid(at + int(record_head), length), type});
            at += int(record_head) + length;
        }
        pending.remove(0, at);
        if (!answer_ready(path, channel, started_ms))
            return false;
        ssize_t got;
        do
            got = ::read(channel, piece, sizeof piece);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return false;
        pending.append(piece, int(got));
    }
}
}  // namespace

file_identity path_status::identity() const
{
    if (!answered || !exists || !S_ISREG(mode))
        return {};
    file_identity identity;
    identity.device = device;
    identity.inode = inode;
    identity.size = size;
    identity.modified_ns = modified_seconds * 1000000000 + modified_nanoseconds;
    identity.changed_ns = changed_seconds * 1000000000 + changed_nanoseconds;
    return identity;
}

QByteArray whole_path(const QByteArray& path)
{
    if (path.isEmpty() || path.startsWith('/'))
        return path;
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) == nullptr)
        return path;
    return QByteArray(folder) + '/' + path;
}

path_status look_aside(const QByteArray& native_path)
{
    look_reply reply{};
    if (native_path.size() > PATH_MAX || native_path.contains('\0'))
        return path_status();
    const asked_outcome outcome =
        ask_aside(asked_look, native_path, [&reply](const QByteArray& path, int channel, int64_t started) {
            return read_answer(path, channel, &reply, sizeof reply, started);
        });
    if (outcome == asked_outcome::not_in_time)
    {
        path_status unknown;
        unknown.answered = false;
        return unknown;
    }
    if (outcome == asked_outcome::no_child)
        look_here(native_path.constData(), reply);
    return status_of(reply);
}

bool list_aside(const QByteArray& native_folder, std::vector<folder_entry>& entries)
{
    entries.clear();
    if (native_folder.size() > PATH_MAX || native_folder.contains('\0'))
        return false;
    bool whole = false;
    const asked_outcome outcome =
        ask_aside(asked_listing, native_folder,
                  [&entries, &whole](const QByteArray& path, int channel, int64_t started) {
                      entries.clear();
                      return read_listing(path, channel, entries, whole, started);
                  });
    if (outcome == asked_outcome::answered)
        return whole;
    entries.clear();
    return outcome == asked_outcome::no_child && walk_folder(native_folder.constData(), keep_entry, &entries);
}

int create_aside(const QByteArray& native_path)
{
    if (native_path.size() > PATH_MAX || native_path.contains('\0'))
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    int made = -1;
    int32_t error = EIO;
    const asked_outcome outcome =
        ask_aside(asked_create, native_path, [&made, &error](const QByteArray& path, int channel, int64_t started) {
            if (!answer_ready(path, channel, started))
                return false;
            const long got = zev::receive_with_descriptor(channel, &error, sizeof error, made);
            if (got == long(sizeof error) && (error == 0) == (made >= 0))
                return true;
            if (made >= 0)
                ::close(std::exchange(made, -1));
            return false;
        });
    if (outcome == asked_outcome::no_child)
        return ::open(native_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (outcome == asked_outcome::not_in_time)
    {
        errno = ETIMEDOUT;
        return -1;
    }
    if (made < 0)
        errno = error;
    return made;
}

namespace
{
// The head of a request with a descriptor (none when passed is -1), then its path.
bool send_request(int channel, const request& head, const QByteArray& path, int passed)
{
    const long sent = zev::send_with_descriptor(channel, &head, sizeof head, passed, MSG_NOSIGNAL);
    if (sent <= 0)
        return false;
    return (size_t(sent) == sizeof head ||
            send_to_child(channel, reinterpret_cast<const char*>(&head) + sent, sizeof head - size_t(sent))) &&
           send_to_child(channel, path.constData(), size_t(path.size()));
}

// The bytes of a write go to the child through a pipe this large: this
// thread lends their pages to the pipe (vmsplice), and the child moves them
// into the file (splice), so they are copied once, as by a write here.
constexpr int write_pipe_bytes = 1 << 20;

// A write into a pipe whose reader ended raises SIGPIPE, which would end this
// process: held back on this thread while it lasts, and dropped after.
class sigpipe_held
{
public:
    sigpipe_held()
    {
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
        was_pending = pending();
    }
    ~sigpipe_held()
    {
        if (!was_pending && pending())
        {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_signal, nullptr, &none) < 0 && errno == EINTR)
            {
            }
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    sigpipe_held(const sigpipe_held&) = delete;
    sigpipe_held& operator=(const sigpipe_held&) = delete;

private:
    bool pending() const
    {
        sigset_t waiting;
        sigpending(&waiting);
        return sigismember(&waiting, SIGPIPE) == 1;
    }
    sigset_t pipe_signal;
    sigset_t before;
    bool was_pending = false;
};
}  // namespace

struct replacing_write_aside::held
{
    child used;
    // The steps are made by this thread.
    bool here = !calls_aside.load();
    // A step went unanswered: the child is given up, and the write with it.
    bool given_up = false;
    // A made file not yet renamed into place or removed.
    bool open = false;
    // A path of the write's drive: the first a step named.
    QByteArray drive_path;
    write_steps_state state;

    ~held()
    {
        if (used.id > 0)
            keep_aside_child(used);
    }

    // The bytes through a pipe the child reads while this thread fills it;
    // the child is given up when it takes nothing for its patience (or the
    // closing grace).
    int append(const char* data, size_t size)
    {
        if (given_up)
            return ETIMEDOUT;
        if (here)
            return run_write_step(state, write_step::append, "", 0, uint64_t(size), -1, data);
        if (given_up_on_stuck_drive(drive_path))
            return give_up();
        if (used.id <= 0)
            return EIO;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return errno != 0 ? errno : EIO;
        ::fcntl(ends[1], F_SETPIPE_SZ, write_pipe_bytes);
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const sigpipe_held held_back;
        int64_t started = now_ms();
        const request head{uint32_t(write_step::append), 0, uint64_t(size)};
        const bool sent = send_request(used.channel, head, QByteArray(), ends[0]);
        ::close(ends[0]);
        bool in_time = true;
        for (size_t at = 0; sent && at < size;)
        {
            iovec piece{const_cast<char*>(data + at), size - at};
            const ssize_t lent = ::vmsplice(ends[1], &piece, 1, SPLICE_F_NONBLOCK);
            if (lent > 0)
            {
                at += size_t(lent);
                started = now_ms();
                continue;
            }
            if (lent < 0 && errno == EINTR)
                continue;
            // The child stopped reading: its answer says why.
            if (lent == 0 || errno != EAGAIN)
                break;
            const int64_t left = deadline_of(drive_path, started, closing_write_grace_milliseconds) - now_ms();
            if (left <= 0)
            {
                in_time = false;
                break;
            }
            pollfd watched[3] = {{ends[1], POLLOUT, 0}, {used.channel, POLLIN, 0}, {closing_event(), POLLIN, 0}};
            const int64_t closing_since = closing_since_ms.load();
            const bool closing = closing_since >= 0 || watched[2].fd < 0;
            const int ready = ::poll(watched, closing ? 2 : 3, poll_slice(left, closing_since));
            if (ready > 0 && watched[1].revents != 0)
                break;
        }
        ::close(ends[1]);
        int32_t error = EIO;
        if (sent && in_time &&
            read_all(used.channel, &error, sizeof error,
                     [this, started] {
                         return answer_ready(drive_path, used.channel, started, closing_write_grace_milliseconds);
                     }))
            return error;
        end_aside_child(used.id, used.channel);
        used = child();
        if (sent && deadline_of(drive_path, started, closing_write_grace_milliseconds) <= now_ms())
        {
            note_given_up(drive_path, started, closing_write_grace_milliseconds);
            return give_up();
        }
        given_up = true;
        return EIO;
    }

    int step(write_step what, const QByteArray& path, uint64_t value = 0, int passed = -1,
             const void* data = nullptr)
    {
        if (given_up)
            return ETIMEDOUT;
        if (here)
            return run_write_step(state, what, path.constData(), size_t(path.size()), value, -1, data);
        if (path.size() > PATH_MAX)
            return ENAMETOOLONG;
        // Of two paths (a replace's or a copy's source and target), the
        // source's drive counts: a replace's are one.
        if (drive_path.isEmpty())
            drive_path = path.contains('\0') ? path.left(path.indexOf('\0')) : path;
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (given_up_on_stuck_drive(drive_path))
                return give_up();
            if (used.id <= 0)
                used = take_child();
            if (used.id <= 0)
            {
                // No child: this thread makes a write that has not begun.
                if (open)
                    return EIO;
                here = true;
                return step(what, path, value, passed, data);
            }
            const int64_t started = now_ms();
            const request head{uint32_t(what), uint32_t(path.size()), value};
            int32_t error = EIO;
            const bool sent = send_request(used.channel, head, path, passed);
            if (sent && read_all(used.channel, &error, sizeof error, [this, started] {
                    return answer_ready(drive_path, used.channel, started, closing_write_grace_milliseconds);
                }))
                return error;
            end_aside_child(used.id, used.channel);
            used = child();
            if (sent && deadline_of(drive_path, started, closing_write_grace_milliseconds) <= now_ms())
            {
                note_given_up(drive_path, started, closing_write_grace_milliseconds);
                return give_up();
            }
            // A child that ended (a kept one killed) before a file was made
            // is taken over by another.
            if (open || sent)
            {
                given_up = true;
                return EIO;
            }
        }
        return EIO;
    }

    int give_up()
    {
        if (used.id > 0)
            end_aside_child(used.id, used.channel);
        used = child();
        given_up = true;
        return ETIMEDOUT;
    }
};

replacing_write_aside::replacing_write_aside() : own(new held)
{
}

replacing_write_aside::~replacing_write_aside()
{
    if (own->open)
        own->step(write_step::discard, QByteArray());
}

int replacing_write_aside::make(const QByteArray& temporary)
{
    if (temporary.contains('\0'))
        return EINVAL;
    const int error = own->step(write_step::make_kept, whole_path(temporary));
    own->open = error == 0;
    return error;
}

int replacing_write_aside::set_mode(mode_t mode)
{
    return own->step(write_step::mode, QByteArray(), uint64_t(mode));
}

int replacing_write_aside::append(const void* data, size_t size)
{
    return own->append(static_cast<const char*>(data), size);
}

int replacing_write_aside::finish(const QByteArray& target)
{
    if (target.contains('\0'))
        return EINVAL;
    const int error = own->step(write_step::finish, whole_path(target));
    // The child removes what a failed finish leaves; one given up keeps it.
    own->open = false;
    return error;
}

int make_file_aside(const QByteArray& path)
{
    if (path.contains('\0'))
        return EINVAL;
    return replacing_write_aside::held().step(write_step::make_closed, whole_path(path));
}

int replace_aside(const QByteArray& source, const QByteArray& target, int mode)
{
    if (source.contains('\0') || target.contains('\0'))
        return EINVAL;
    return replacing_write_aside::held().step(write_step::replace, whole_path(source) + '\0' + whole_path(target),
                                              mode < 0 ? 0 : uint64_t(mode) + 1);
}

int replace_aside_checked(const QByteArray& source, const QByteArray& target, int mode, const QByteArray& expected)
{
    if (source.contains('\0') || target.contains('\0') || expected.contains('\0'))
        return EINVAL;
    return replacing_write_aside::held().step(write_step::replace_checked,
                                              whole_path(source) + '\0' + whole_path(target) + '\0' + expected,
                                              mode < 0 ? 0 : uint64_t(mode) + 1);
}

int remove_aside(const QByteArray& path)
{
    if (path.contains('\0'))
        return EINVAL;
    return replacing_write_aside::held().step(write_step::remove, whole_path(path));
}

int make_folder_aside(const QByteArray& path)
{
    if (path.contains('\0'))
        return EINVAL;
    return replacing_write_aside::held().step(write_step::make_folder, whole_path(path));
}

int copy_aside(const QByteArray& source, const QByteArray& target)
{
    if (source.contains('\0') || target.contains('\0'))
        return EINVAL;
    return replacing_write_aside::held().step(write_step::copy, whole_path(source) + '\0' + whole_path(target));
}

int64_t free_bytes_aside(const QByteArray& native_path)
{
    if (native_path.size() > PATH_MAX || native_path.contains('\0'))
        return -1;
    int64_t free_bytes = -1;
    const asked_outcome outcome =
        ask_aside(asked_free_bytes, native_path,
                  [&free_bytes](const QByteArray& path, int channel, int64_t started) {
                      return read_answer(path, channel, &free_bytes, sizeof free_bytes, started);
                  });
    if (outcome == asked_outcome::no_child)
        return free_bytes_here(native_path.constData());
    return outcome == asked_outcome::answered ? free_bytes : -1;
}

namespace
{
// A call whose answer is a path (its length, then its bytes): asked of the
// child, or made by here when there is none.
QByteArray path_answer_aside(uint32_t asked, const QByteArray& native_path, uint32_t (*here)(const char*, char*))
{
    if (native_path.isEmpty() || native_path.size() > PATH_MAX || native_path.contains('\0'))
        return QByteArray();
    QByteArray answer;
    const asked_outcome outcome =
        ask_aside(asked, native_path, [&answer](const QByteArray& path, int channel, int64_t started) {
            uint32_t length = 0;
            if (!read_answer(path, channel, &length, sizeof length, started) || length > PATH_MAX)
                return false;
            answer.resize(int(length));
            return length == 0 || read_answer(path, channel, answer.data(), length, started);
        });
    if (outcome == asked_outcome::no_child)
    {
        char made[PATH_MAX + 1];
        return QByteArray(made, int(here(native_path.constData(), made)));
    }
    return outcome == asked_outcome::answered ? answer : QByteArray();
}
}  // namespace

QByteArray canonical_path_aside(const QByteArray& native_path)
{
    return path_answer_aside(asked_canonical, native_path, canonical_here);
}

QByteArray link_target_aside(const QByteArray& native_path)
{
    return path_answer_aside(asked_link_target, native_path, link_target_here);
}

bool child_answer_ready(const QByteArray& native_path, int channel, std::chrono::steady_clock::time_point started,
                        std::chrono::milliseconds patience, pid_t kept_child)
{
    const int64_t started_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(started.time_since_epoch()).count();
    if (given_up_on_stuck_drive(native_path))
        return false;
    const answering_child watched(kept_child, kept_child > 0);
    if (answer_ready(native_path, channel, started_ms, closing_grace_milliseconds, patience.count()))
        return true;
    if (kept_child > 0 && process_stopped(kept_child))
        return false;
    if (deadline_of(native_path, started_ms, closing_grace_milliseconds, patience.count()) <= now_ms())
        note_given_up(native_path, started_ms, closing_grace_milliseconds, patience.count());
    return false;
}

void set_path_calls_patience(int milliseconds)
{
    patience_ms = std::max(milliseconds, 0);
}

int path_calls_patience()
{
    return patience_ms.load();
}

void set_path_calls_closing(bool closing)
{
    uint64_t count = 0;
    if (!closing)
    {
        closing_since_ms = -1;
        given_up_while_closing = false;
        forget_stuck_drives();
        if (closing_event() >= 0)
            (void)!::read(closing_event(), &count, sizeof count);
        return;
    }
    int64_t expected = -1;
    if (closing_since_ms.compare_exchange_strong(expected, now_ms()))
    {
        given_up_while_closing = false;
        forget_stuck_drives();
    }
    count = 1;
    if (closing_event() >= 0)
        (void)!::write(closing_event(), &count, sizeof count);
}

bool path_calls_closing()
{
    return closing_since_ms.load() >= 0;
}

bool set_path_calls_aside(bool aside)
{
    return calls_aside.exchange(aside);
}

given_up_by last_call_given_up_by()
{
    return last_given_up;
}

void forget_last_call_given_up()
{
    last_given_up = given_up_by::none;
}

bool closing_gives_up_write(const QByteArray& path, std::chrono::steady_clock::time_point started)
{
    if (closing_since_ms.load() < 0)
        return false;
    const int64_t started_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(started.time_since_epoch()).count();
    // A write begun before the close keeps its own deadline: a stop never
    // cuts short a write under way (it may hold the only copy of the edits).
    if (started_ms < closing_since_ms.load())
        return false;
    if (now_ms() < deadline_of(path, started_ms, closing_write_grace_milliseconds))
        return false;
    note_given_up(path, started_ms, closing_write_grace_milliseconds);
    return true;
}

int path_calls_closing_graces_waited()
{
    return closing_graces_waited.load();
}

int path_children_started()
{
    return children_started.load();
}

int keep_path_children_ready(int count)
{
    const std::size_t wanted = std::min(kept_most, std::size_t(std::max(0, count)));
    int started_here = 0;
    for (std::size_t tries = 0; tries < wanted && calls_aside.load(); ++tries)
    {
        if (std::size_t(kept_aside_children(aside_files_service)) >= wanted)
            break;
        const child started = start_files_child();
        if (started.id <= 0)
            break;
        ++started_here;
        keep_aside_child(started);
    }
    return started_here;
}

int path_children_kept()
{
    return kept_aside_children(aside_files_service);
}

void end_kept_path_children()
{
    end_kept_aside_children(aside_files_service);
}
}  // namespace zev
