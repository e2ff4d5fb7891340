#include "toolkit/core/path_aside.h"

#include <signal.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/child_processes.h"
#include "tests/support/process_memory.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/core/aside_child.h"
#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/replace_file.h"

namespace
{
// What the kept child finds of each kind of path is what Qt's own look at it
// finds.
TEST(PathAside, ALookTellsWhatQtsOwnLookTells)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("photo.jpg");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("twelve bytes");
    written.close();
    const QString locked = folder.filePath("locked.jpg");
    QFile::copy(file, locked);
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    ASSERT_EQ(::symlink("photo.jpg", QFile::encodeName(folder.filePath("link.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("gone.jpg", QFile::encodeName(folder.filePath("dangling.jpg")).constData()), 0);
    const QString rows[] = {file, locked, folder.path(), folder.filePath("link.jpg"), folder.filePath("dangling.jpg"),
                            folder.filePath("missing.jpg")};
    for (const QString& path : rows)
    {
        SCOPED_TRACE(path.toStdString());
        const zev::path_status status = zev::look_aside(QFile::encodeName(path));
        const QFileInfo info(path);
        EXPECT_TRUE(status.answered);
        EXPECT_EQ(status.exists, info.exists());
        EXPECT_EQ(status.exists && S_ISDIR(status.mode), info.isDir());
        EXPECT_EQ(status.exists && S_ISREG(status.mode), info.isFile());
        EXPECT_EQ(status.is_link, info.isSymLink());
        EXPECT_EQ(status.readable, info.isReadable());
        if (info.isFile())
        {
            EXPECT_EQ(status.size, info.size());
            EXPECT_EQ(status.modified_seconds * 1000 + status.modified_nanoseconds / 1000000,
                      info.lastModified().toMSecsSinceEpoch());
        }
        // Which file it is, as a stat tells it (links followed).
        struct stat own;
        if (::stat(QFile::encodeName(path).constData(), &own) == 0)
        {
            EXPECT_EQ(status.device, uint64_t(own.st_dev));
            EXPECT_EQ(status.inode, uint64_t(own.st_ino));
            EXPECT_EQ(status.changed_seconds, int64_t(own.st_ctim.tv_sec));
            EXPECT_EQ(status.changed_nanoseconds, int64_t(own.st_ctim.tv_nsec));
        }
    }
    EXPECT_GE(zev::path_children_started(), 1);
}

// A listing gives every entry but "." and "..", each with its type, the
// names as the file system has them.
TEST(PathAside, AListingGivesEveryEntryWithItsType)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile(folder.filePath("a.jpg")).open(QIODevice::WriteOnly);
    QDir(folder.path()).mkdir("inner");
    ASSERT_EQ(::symlink("a.jpg", QFile::encodeName(folder.filePath("b.jpg")).constData()), 0);
    const QByteArray odd = QFile::encodeName(folder.path()) + "/c\xff.jpg";
    const int made = ::open(odd.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    ::close(made);
    std::vector<zev::folder_entry> entries;
    ASSERT_TRUE(zev::list_aside(QFile::encodeName(folder.path()), entries));
    std::sort(entries.begin(), entries.end(),
              [](const zev::folder_entry& a, const zev::folder_entry& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, QByteArray("a.jpg"));
    EXPECT_EQ(entries[0].type, DT_REG);
    EXPECT_EQ(entries[1].name, QByteArray("b.jpg"));
    EXPECT_EQ(entries[1].type, DT_LNK);
    EXPECT_EQ(entries[2].name, QByteArray("c\xff.jpg"));
    EXPECT_EQ(entries[2].type, DT_REG);
    EXPECT_EQ(entries[3].name, QByteArray("inner"));
    EXPECT_EQ(entries[3].type, DT_DIR);
    EXPECT_FALSE(zev::list_aside(QFile::encodeName(folder.filePath("missing")), entries));
    ::unlink(odd.constData());
}

// Where a link leads and where a path resolves to, as the kept child reads
// them, both with the child and made here.
TEST(PathAside, LinkTargetsAndResolvedPathsAreWhatTheSystemSays)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray root = QFile::encodeName(QDir(folder.path()).canonicalPath());
    QFile(folder.filePath("a.jpg")).open(QIODevice::WriteOnly);
    ASSERT_EQ(::symlink("a.jpg", (root + "/relative.jpg").constData()), 0);
    ASSERT_EQ(::symlink((root + "/a.jpg").constData(), (root + "/absolute.jpg").constData()), 0);
    ASSERT_EQ(::symlink("nowhere.jpg", (root + "/dangling.jpg").constData()), 0);
    struct row
    {
        const char* name;
        QByteArray link_target;
        QByteArray resolved;
    } rows[] = {
        {"a.jpg", "", root + "/a.jpg"},
        {"relative.jpg", "a.jpg", root + "/a.jpg"},
        {"absolute.jpg", root + "/a.jpg", root + "/a.jpg"},
        {"dangling.jpg", "nowhere.jpg", ""},
        {"missing.jpg", "", ""},
    };
    for (const bool aside : {true, false})
    {
        const bool before = zev::set_path_calls_aside(aside);
        for (const row& r : rows)
        {
            SCOPED_TRACE(std::string(r.name) + (aside ? " aside" : " here"));
            EXPECT_EQ(zev::link_target_aside(root + '/' + r.name), r.link_target);
            EXPECT_EQ(zev::canonical_path_aside(root + '/' + r.name), r.resolved);
        }
        zev::set_path_calls_aside(before);
    }
}

// A file made by the child is handed over open for writing; one that is
// there already, or a folder that is not, tells why.
TEST(PathAside, AMadeFileIsHandedOverAndAFailureSaysWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray made = QFile::encodeName(folder.filePath("made.tmp"));
    const int descriptor = zev::create_aside(made);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(::write(descriptor, "bytes", 5), 5);
    EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
    ::close(descriptor);
    QFile read_back(QString::fromLocal8Bit(made));
    ASSERT_TRUE(read_back.open(QIODevice::ReadOnly));
    EXPECT_EQ(read_back.readAll(), QByteArray("bytes"));
    const struct
    {
        QByteArray path;
        int error;
    } failures[] = {{made, EEXIST}, {QFile::encodeName(folder.filePath("missing/made.tmp")), ENOENT}};
    for (const auto& failure : failures)
    {
        SCOPED_TRACE(failure.path.constData());
        errno = 0;
        EXPECT_EQ(zev::create_aside(failure.path), -1);
        EXPECT_EQ(errno, failure.error);
    }
}

// Children readied ahead are kept up to the count asked (at most as many as
// are ever kept), none started beyond it, and the calls made at once after
// them start no child of their own.
TEST(PathAside, ChildrenReadiedAheadAnswerTheNextCallsAtOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    zev::end_kept_path_children();
    ASSERT_EQ(zev::path_children_kept(), 0);
    const struct
    {
        int asked;
        int started;
        int kept;
    } cases[] = {{0, 0, 0}, {2, 2, 2}, {3, 1, 3}, {3, 0, 3}, {40, 1, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(zev::keep_path_children_ready(c.asked), c.started);
        EXPECT_EQ(zev::path_children_kept(), c.kept);
    }
    const int started = zev::path_children_started();
    std::vector<std::thread> looks;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i)
        looks.emplace_back([&folder, &answered] {
            if (S_ISDIR(zev::look_aside(QFile::encodeName(folder.path())).mode))
                ++answered;
        });
    for (std::thread& look : looks)
        look.join();
    EXPECT_EQ(answered.load(), 4);
    EXPECT_EQ(zev::path_children_started(), started) << "a call at once started a child of its own";
}

const char* name_of(test_support::stalling_call stalls)
{
    using test_support::stalling_call;
    switch (stalls)
    {
    case stalling_call::look:
        return "look";
    case stalling_call::list:
        return "listing";
    case stalling_call::create:
        return "making";
    case stalling_call::write_bytes:
        return "bytes of a write";
    case stalling_call::write_fsync:
        return "fsync of a write";
    case stalling_call::write_flush:
        return "flush of a write's close";
    case stalling_call::write_rename:
        return "rename of a write";
    case stalling_call::read_close:
        return "close of a read";
    case stalling_call::read_and_close:
        return "reads and their closes";
    case stalling_call::read:
        break;
    }
    return "read";
}

// A look, listing, making or step of a replacing write that stalls holds a
// child, never a thread of this process (nor a descriptor whose close would
// wait for the share); once the program closes, the call is given up a
// moment later and says it was not answered (a write fails as not answered);
// a look after it is answered by another child.
TEST(PathAsideStalled, AStalledCallHoldsAChildAndIsGivenUpOnceTheProgramCloses)
{
    using test_support::stalling_call;
    for (const stalling_call stalls :
         {stalling_call::look, stalling_call::list, stalling_call::create, stalling_call::write_bytes,
          stalling_call::write_fsync, stalling_call::write_flush, stalling_call::write_rename})
    {
        SCOPED_TRACE(name_of(stalls));
        test_support::stalled_mount share("stalled.jpg", 1 << 10, 60, stalls);
        if (!share.unavailable().empty())
            GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
        std::atomic<bool> ended{false};
        bool answered = true;
        int error = 0;
        std::thread caller([&] {
            std::vector<zev::folder_entry> entries;
            if (stalls == stalling_call::look)
                answered = zev::look_aside(QFile::encodeName(share.path())).answered;
            else if (stalls == stalling_call::list)
                answered = zev::list_aside(QFile::encodeName(share.folder_path()), entries);
            else if (stalls != stalling_call::create)
            {
                // More than the pipe to the child holds: this thread hands
                // bytes over while the child's write is stuck.
                const QByteArray planes(4 << 20, 'p');
                zev::write_failure why;
                answered = zev::write_file_replacing(share.folder_path() + "/side.brush", planes, &why) ||
                           why.error != ETIMEDOUT;
                error = why.error;
            }
            else
            {
                const int made = zev::create_aside(QFile::encodeName(share.folder_path() + "/new.tmp"));
                error = made >= 0 ? 0 : errno;
                answered = made >= 0 || error != ETIMEDOUT;
            }
            ended = true;
        });
        for (int tries = 0; share.stalled_reads() < 1 && tries < 5000; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(share.stalled_reads(), 1);
        EXPECT_EQ(test_support::threads_waiting_on_a_share(), 0) << "a thread of this process waits on the share";
        EXPECT_FALSE(ended);
        zev::set_path_calls_closing(true);
        caller.join();
        zev::set_path_calls_closing(false);
        EXPECT_FALSE(answered) << std::strerror(error);
        EXPECT_TRUE(zev::look_aside(QFile::encodeName(QDir::tempPath())).exists);
        EXPECT_FALSE(share.released_by_safety_net());
    }
}

// The close waits one grace a stuck drive: once a call of the close was
// given up, every later call of it on that drive gives up at once without
// asking a child (no more children left stuck on the share), while a
// healthy drive, where the edits the stuck one cannot take are kept aside,
// still answers; a close called off asks again.
TEST(PathAsideStalled, OnceACallOfTheCloseWasGivenUpLaterCallsOnItsDriveGiveUpAtOnce)
{
    test_support::stalled_mount share("stalled.jpg", 1 << 10, 60, test_support::stalling_call::list);
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    QTemporaryDir healthy;
    const int graces_before = zev::path_calls_closing_graces_waited();
    zev::set_path_calls_closing(true);
    std::vector<zev::folder_entry> entries;
    for (int call = 0; call < 3; ++call)
        EXPECT_FALSE(zev::list_aside(QFile::encodeName(share.folder_path()), entries));
    // A look the share would answer is given up unasked all the same.
    EXPECT_FALSE(zev::look_aside(QFile::encodeName(share.path())).answered);
    zev::write_failure why;
    EXPECT_FALSE(zev::write_file_replacing(share.folder_path() + "/side.brush", "planes", 6, &why));
    EXPECT_EQ(why.error, ETIMEDOUT);
    EXPECT_EQ(zev::path_calls_closing_graces_waited() - graces_before, 1);
    EXPECT_EQ(share.stalled_reads(), 1);

    EXPECT_TRUE(zev::look_aside(QFile::encodeName(healthy.path())).exists);
    EXPECT_TRUE(zev::write_file_replacing(healthy.filePath("side.brush"), "planes", 6, &why))
        << std::strerror(why.error);
    EXPECT_TRUE(QFile::exists(healthy.filePath("side.brush")));
    zev::set_path_calls_closing(false);
    EXPECT_TRUE(zev::look_aside(QFile::encodeName(share.path())).exists);
    EXPECT_FALSE(share.released_by_safety_net());
}

// Calls already waiting on a drive when another call of the close on it is
// given up end with that one: the close waits one grace for the drive, not
// one more for each call that began to wait on it a little later. One that
// began a moment later sees the drive given up only at its next look, when
// its own grace has run out too: still no grace of its own.
TEST(PathAsideStalled, CallsWaitingOnADriveFoundStuckEndWithTheFirstOneGivenUp)
{
    struct second_call
    {
        const char* name;
        int after_ms;
        bool after_the_first_is_stuck;
    };
    const second_call rows[] = {
        {"well within the first one's grace", 700, true},
        // Whether its next look falls between the two deadlines depends on
        // when its looks began: two gaps, each under one look's slice.
        {"a moment later, within one look at the deadline", 10, false},
        {"a little later, still within one look at the deadline", 25, false},
    };
    for (const second_call& row : rows)
    {
        SCOPED_TRACE(row.name);
        test_support::stalled_mount share("stalled.jpg", 1 << 10, 60, test_support::stalling_call::list);
        if (!share.unavailable().empty())
            GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
        const int graces_before = zev::path_calls_closing_graces_waited();
        zev::set_path_calls_closing(true);
        const QByteArray folder = QFile::encodeName(share.folder_path());
        using clock = std::chrono::steady_clock;
        const auto list = [&folder](clock::time_point& ended) {
            std::vector<zev::folder_entry> entries;
            EXPECT_FALSE(zev::list_aside(folder, entries));
            ended = clock::now();
        };
        clock::time_point first_ended;
        clock::time_point second_ended;
        std::thread first(list, std::ref(first_ended));
        // The second begins to wait after the first: its own grace would end
        // that much later.
        const auto until = clock::now() + std::chrono::seconds(30);
        while (row.after_the_first_is_stuck && share.stalled_reads() < 1 && clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(row.after_ms));
        std::thread second(list, std::ref(second_ended));
        first.join();
        second.join();
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(second_ended - first_ended).count(), 350);
        EXPECT_EQ(zev::path_calls_closing_graces_waited() - graces_before, 1);
        zev::set_path_calls_closing(false);
        EXPECT_FALSE(share.released_by_safety_net());
    }
}
}  // namespace

namespace
{
// A process's parent, and whether it has SIGKILL waiting (it cannot be
// delivered while a share holds the process in a call); no parent when it
// is gone.
struct process_signals
{
    pid_t parent = 0;
    bool sigkill_pending = false;
};
process_signals signals_of(pid_t process)
{
    process_signals found;
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : status.readAll().split('\n'))
    {
        if (line.startsWith("PPid:"))
            found.parent = pid_t(line.mid(5).trimmed().toInt());
        // Pending signals, as a mask in hexadecimal; SIGKILL is bit 9.
        if (line.startsWith("ShdPnd:") || line.startsWith("SigPnd:"))
            found.sigkill_pending = found.sigkill_pending ||
                                    (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGKILL - 1))) != 0;
    }
    return found;
}
// This process's children stuck in a call on a user-space file system.
std::vector<pid_t> children_stuck_on_a_share()
{
    std::vector<pid_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        bool number = false;
        const pid_t process = pid_t(entry.toInt(&number));
        QFile channel(QStringLiteral("/proc/%1/wchan").arg(entry));
        if (number && channel.open(QIODevice::ReadOnly) && channel.readAll().startsWith("request_wait_answer") &&
            signals_of(process).parent == ::getpid())
            found.push_back(process);
    }
    return found;
}
// Whether the process has ended: gone, or a zombie not yet reaped.
bool process_ended(pid_t process)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int after_name = line.lastIndexOf(')');
    return after_name > 0 && line.mid(after_name + 2, 1) == "Z";
}
}  // namespace

// At the program's end every child gets SIGKILL, one stuck on a share
// (still at work, not given up) too; nothing waits for it.
TEST(PathAsideStalled, TheProgramsEndSendsSigkillToAChildStuckOnAShare)
{
    test_support::stalled_mount share("stalled.jpg", 1 << 10, 60, test_support::stalling_call::look);
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    std::thread caller([&share] { zev::look_aside(QFile::encodeName(share.path())); });
    // The look is given up, and its thread ends, however the test ends.
    const auto given_up = [&caller] {
        zev::set_path_calls_closing(true);
        caller.join();
        zev::set_path_calls_closing(false);
    };
    // The share has the call a moment before the child sleeps on it.
    std::vector<pid_t> stuck;
    for (int tries = 0; (stuck = children_stuck_on_a_share()).empty() && tries < 5000; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (stuck.size() != 1u)
        given_up();
    ASSERT_EQ(stuck.size(), 1u);
    const pid_t child = stuck.front();
    EXPECT_FALSE(signals_of(child).sigkill_pending);
    EXPECT_GE(zev::end_aside_children(), 1);
    // The share answers nothing: the child ends only by the kill, at once
    // where the share lets a fatal signal through, else once it answers and
    // meanwhile has SIGKILL waiting. The kill wakes it for a moment, when it
    // is on no share's wait (it is back on it once it has found the call was
    // sent); a child gone from the share is ending: it is a zombie a moment
    // later.
    const auto sent_the_kill = [child] { return process_ended(child) || signals_of(child).sigkill_pending; };
    bool killed = sent_the_kill();
    for (int tries = 0; !killed && tries < 5000; ++tries)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        killed = sent_the_kill();
    }
    given_up();
    EXPECT_LE(children_stuck_on_a_share().size(), 1u);
    EXPECT_TRUE(killed) << "the stuck child was sent no SIGKILL";
    EXPECT_FALSE(share.released_by_safety_net());
}

namespace
{
// The children hold none of this process's memory, however large it has
// grown when they start: each costs the machine a few MiB of its own (its
// proportional set), not a share of the pages this process had then.
TEST(PathAside, ChildrenStartedBesideALargeProcessHoldNoneOfItsMemory)
{
    // As the window's heap after steps with a large photo: every page
    // touched with bytes of its own.
    constexpr size_t large_bytes = size_t(256) << 20;
    std::vector<unsigned char> large(large_bytes);
    for (size_t at = 0; at < large.size(); at += 4096)
        large[at] = static_cast<unsigned char>(at >> 12);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // More writes at once than children are kept for the next calls: some
    // children start now, beside the large heap.
    std::vector<std::unique_ptr<zev::replacing_write_aside>> writes;
    for (int i = 0; i < 6; ++i)
    {
        writes.emplace_back(new zev::replacing_write_aside);
        ASSERT_EQ(writes.back()->make(QFile::encodeName(folder.filePath(QStringLiteral("side%1.tmp").arg(i)))), 0);
        ASSERT_EQ(writes.back()->append(large.data(), 4096), 0);
    }
    QFile::copy(folder.filePath("side0.tmp"), folder.filePath("photo.jpg"));
    zev::file_read_aside reading(folder.filePath("photo.jpg"));
    ASSERT_TRUE(reading.open(QIODevice::ReadOnly)) << reading.errorString().toStdString();
    EXPECT_EQ(reading.read(16).size(), 16);

    const std::vector<pid_t> children = test_support::children_named(QStringLiteral("veltrim-aside"));
    EXPECT_GE(children.size(), 7u);
    const qint64 own_kb = test_support::proportional_set_kb(::getpid());
    EXPECT_GT(own_kb, qint64(large_bytes >> 10));
    for (const pid_t child : children)
    {
        const qint64 child_kb = test_support::proportional_set_kb(child);
        EXPECT_GE(child_kb, 0) << child;
        EXPECT_LT(child_kb, 16 * 1024) << "child " << child << " holds " << child_kb / 1024 << " MiB";
    }
    for (int i = 0; i < int(writes.size()); ++i)
        EXPECT_EQ(writes[size_t(i)]->finish(QFile::encodeName(folder.filePath(QStringLiteral("side%1.brush").arg(i)))),
                  0);
}

// This process's helper children serving file reads (their last argument is
// the service's name), ended ones left out.
std::vector<pid_t> reading_children()
{
    std::vector<pid_t> reading;
    for (const pid_t child : test_support::children_named(QStringLiteral("veltrim-aside")))
    {
        QFile arguments(QStringLiteral("/proc/%1/cmdline").arg(child));
        if (arguments.open(QIODevice::ReadOnly) && arguments.readAll().endsWith(QByteArrayLiteral("\0read\0")))
            reading.push_back(child);
    }
    return reading;
}

QByteArray written_file(const QString& path, std::size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray content(int(bytes), '\0');
    for (char& byte : content)
        byte = char(random() & 0xFF);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return content;
}

class FileReadAside : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // One file smaller than a request's range and one of several ranges.
        small = written_file(folder.filePath(QStringLiteral("small.jpg")), 1000, 1);
        large = written_file(folder.filePath(QStringLiteral("large.brush")), 700 * 1024 + 3, 2);
        ASSERT_FALSE(small.isEmpty());
        ASSERT_FALSE(large.isEmpty());
    }

    QTemporaryDir folder;
    QByteArray small;
    QByteArray large;
};

// A step between photos reads several files: one after another, with a file
// that cannot be opened between them, they are read whole and right by one
// child, started once and kept between the reads.
TEST_F(FileReadAside, FilesReadOneAfterAnotherShareOneChild)
{
    std::vector<pid_t> serving;
    const struct
    {
        const char* name;
        const QByteArray* content;  // null: the file is not there
    } reads[] = {{"small.jpg", &small}, {"missing.jpg", nullptr}, {"large.brush", &large}, {"small.jpg", &small}};
    for (const auto& read : reads)
    {
        SCOPED_TRACE(read.name);
        zev::file_read_aside file(folder.filePath(QString::fromLatin1(read.name)));
        if (read.content == nullptr)
        {
            EXPECT_FALSE(file.open(QIODevice::ReadOnly));
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
        EXPECT_EQ(file.size(), read.content->size());
        EXPECT_TRUE(file.readAll() == *read.content);
        const std::vector<pid_t> now = reading_children();
        ASSERT_EQ(now.size(), 1u);
        if (serving.empty())
            serving = now;
        EXPECT_EQ(now, serving) << "a read started a child of its own";
    }

    // A relative name is the program's folder of the moment, not the folder
    // the kept child was started in.
    const QString started_in = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    zev::file_read_aside relative(QStringLiteral("small.jpg"));
    const bool opened = relative.open(QIODevice::ReadOnly);
    const QByteArray read = relative.readAll();
    QDir::setCurrent(started_in);
    ASSERT_TRUE(opened) << relative.errorString().toStdString();
    EXPECT_TRUE(read == small);
    EXPECT_EQ(reading_children(), serving);
}

// Children readied ahead for reads serve reads that come at once, as many
// as were readied, without a start of their own; no more than a service
// keeps are readied.
TEST_F(FileReadAside, ChildrenReadiedAheadServeReadsAtOnce)
{
    zev::end_kept_aside_children(zev::aside_read_service);
    const struct
    {
        int asked;
        int started;
        int kept;
    } cases[] = {{0, 0, 0}, {2, 2, 2}, {2, 0, 2}, {3, 1, 3}, {40, 1, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(zev::keep_aside_children_ready(zev::aside_read_service, c.asked), c.started);
        EXPECT_EQ(zev::kept_aside_children(zev::aside_read_service), c.kept);
    }
    const int started = zev::aside_children_started();
    std::vector<std::thread> reads;
    std::atomic<int> right{0};
    for (int i = 0; i < 4; ++i)
        reads.emplace_back([this, &right] {
            zev::file_read_aside file(folder.filePath(QStringLiteral("large.brush")));
            if (file.open(QIODevice::ReadOnly) && file.readAll() == large)
                ++right;
        });
    for (std::thread& read : reads)
        read.join();
    EXPECT_EQ(right.load(), 4);
    EXPECT_EQ(zev::aside_children_started(), started) << "a read at once started a child of its own";

    // The cases after this one count the reading children from none.
    zev::end_kept_aside_children(zev::aside_read_service);
    for (int waited = 0; !reading_children().empty() && waited < 500; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(reading_children().empty());
}

// The kept child ended while it waited (killed): the next read is served by
// a fresh one, and a read left half way keeps no child that is still in it.
TEST_F(FileReadAside, AKeptChildThatEndedIsReplaced)
{
    pid_t first = -1;
    {
        zev::file_read_aside file(folder.filePath(QStringLiteral("large.brush")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(10), large.left(10));
        const std::vector<pid_t> now = reading_children();
        ASSERT_EQ(now.size(), 1u);
        first = now.front();
    }
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    zev::file_read_aside file(folder.filePath(QStringLiteral("small.jpg")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
    EXPECT_TRUE(file.readAll() == small);
    const std::vector<pid_t> now = reading_children();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now.front(), first);
}

// A child whose last close the share holds is not handed the next read,
// which would wait for it: a fresh child serves that read at once.
TEST_F(FileReadAside, AChildHeldInTheCloseOfItsLastFileIsNotKept)
{
    const std::string bytes(small.constData(), size_t(small.size()));
    test_support::stalled_mount share("held.jpg", 0, 60, test_support::stalling_call::read_close, bytes);
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    const std::chrono::milliseconds patience(5000);
    pid_t held = -1;
    {
        zev::file_read_aside file(share.path(), patience);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
        EXPECT_TRUE(file.readAll() == small);
        const std::vector<pid_t> now = reading_children();
        ASSERT_EQ(now.size(), 1u);
        held = now.front();
    }
    const auto waited_from = std::chrono::steady_clock::now();
    while (share.stalled_reads() == 0 && std::chrono::steady_clock::now() - waited_from < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(share.stalled_reads(), 1) << "the child's close never reached the share";

    zev::file_read_aside next(folder.filePath(QStringLiteral("large.brush")), patience);
    ASSERT_TRUE(next.open(QIODevice::ReadOnly)) << next.errorString().toStdString();
    EXPECT_TRUE(next.readAll() == large);
    // The held child is killed, though it stays until the share lets its
    // close go; the read was another's.
    const std::vector<pid_t> now = reading_children();
    EXPECT_TRUE(std::any_of(now.begin(), now.end(), [held](pid_t child) { return child != held; }));
    EXPECT_FALSE(share.released_by_safety_net());
}

// The bytes a process has written so far (its "wchar" in /proc): a kept
// read child's word that it closed its last file is one more.
long long bytes_written_by(pid_t child)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(child));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar: "))
            return line.mid(7).toLongLong();
    return -1;
}

template <typename Condition>
bool within_seconds(int seconds, Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A kept child stopped between two reads (after it said it closed its last
// file) does not answer its ping: it is ended, and a fresh child serves the
// next read, well within a patience the stopped one would have used up.
TEST_F(FileReadAside, AKeptChildStoppedBetweenReadsIsReplacedByAFreshOne)
{
    zev::end_kept_aside_children(zev::aside_read_service);
    const std::chrono::milliseconds patience(5000);
    pid_t kept = -1;
    long long written = -1;
    {
        zev::file_read_aside file(folder.filePath(QStringLiteral("small.jpg")), patience);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
        EXPECT_TRUE(file.readAll() == small);
        const std::vector<pid_t> now = reading_children();
        ASSERT_EQ(now.size(), 1u);
        kept = now.front();
        written = bytes_written_by(kept);
        ASSERT_GE(written, 0);
    }
    // Stopped once its word that the file is closed is out.
    ASSERT_TRUE(within_seconds(20, [&] { return bytes_written_by(kept) == written + 1; }));
    ASSERT_TRUE(test_support::stop_process(kept));
    const int replaced = zev::kept_aside_children_replaced();

    zev::file_read_aside next(folder.filePath(QStringLiteral("large.brush")), patience);
    ASSERT_TRUE(next.open(QIODevice::ReadOnly)) << next.errorString().toStdString();
    EXPECT_TRUE(next.readAll() == large);
    EXPECT_EQ(zev::kept_aside_children_replaced(), replaced + 1) << "served by the stopped child";
    EXPECT_TRUE(within_seconds(20, [kept] { return process_ended(kept); })) << "the stopped child was not ended";
}

// Whether the process waits in an open (its system call in /proc).
bool waits_in_open(pid_t child)
{
    QFile call(QStringLiteral("/proc/%1/syscall").arg(child));
    if (!call.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = call.readAll();
    return text.startsWith(QByteArray::number(SYS_openat) + ' ') || text.startsWith(QByteArray::number(SYS_open) + ' ');
}

// A kept child stopped in the middle of its call (after its ping) does not
// hold the call for its whole patience: it is found stopped while its
// answer is awaited, ended, and a fresh child serves the call. The call
// here opens a FIFO, whose open waits for a writer: the kept child is
// stopped there. Were the call to go on waiting for it, the child is
// continued a little later and answers the call itself, and no fresh child
// serves.
TEST_F(FileReadAside, AKeptChildStoppedInItsCallIsReplacedByAFreshOne)
{
    zev::end_kept_aside_children(zev::aside_read_service);
    const std::chrono::milliseconds patience(120000);
    {
        zev::file_read_aside file(folder.filePath(QStringLiteral("small.jpg")), patience);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
    }
    std::vector<pid_t> now = reading_children();
    now.erase(std::remove_if(now.begin(), now.end(), process_ended), now.end());
    ASSERT_EQ(now.size(), 1u);
    const pid_t kept = now.front();
    const QByteArray fifo = QFile::encodeName(folder.filePath(QStringLiteral("waits.fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int started = zev::aside_children_started();

    int writer = -1;
    bool stopped = false;
    std::thread stopper([&] {
        if (!within_seconds(60, [kept] { return waits_in_open(kept); }))
            return;
        stopped = test_support::stop_process(kept);
        // Lets the open of the child that serves the call through.
        writer = ::open(fifo.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (!within_seconds(5, [started] { return zev::aside_children_started() > started; }))
            ::kill(kept, SIGCONT);
    });
    zev::file_read_aside next(QFile::decodeName(fifo), patience);
    const bool opened = next.open(QIODevice::ReadOnly);
    stopper.join();
    if (writer >= 0)
        ::close(writer);
    ASSERT_TRUE(stopped) << "the kept child was not stopped in its open";
    EXPECT_FALSE(opened) << "a FIFO is no file to read";
    EXPECT_EQ(zev::aside_children_started(), started + 1) << "the call waited on the stopped child";
    EXPECT_TRUE(within_seconds(20, [kept] { return process_ended(kept); })) << "the stopped child was not ended";
}

// A child stopped in the middle of a file's read, between two of its
// pieces, does not hold the read for its whole patience: it is found
// stopped, ended, and a fresh child reads the rest, right to the last byte.
TEST_F(FileReadAside, AChildStoppedInTheMiddleOfAReadIsReplacedByAFreshOne)
{
    zev::end_kept_aside_children(zev::aside_read_service);
    const std::chrono::milliseconds patience(60000);
    zev::file_read_aside file(folder.filePath(QStringLiteral("large.brush")), patience);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
    QByteArray read = file.read(300 * 1024);
    ASSERT_EQ(read, large.left(300 * 1024));
    std::vector<pid_t> serving = reading_children();
    serving.erase(std::remove_if(serving.begin(), serving.end(), process_ended), serving.end());
    std::vector<pid_t> stopped;
    for (const pid_t child : serving)
        if (test_support::stop_process(child))
            stopped.push_back(child);
    ASSERT_FALSE(stopped.empty());
    const int started = zev::aside_children_started();

    const auto before = std::chrono::steady_clock::now();
    read += file.read(large.size());
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(read, large) << file.errorString().toStdString();
    EXPECT_LT(took, std::chrono::seconds(20)) << "the read waited on the stopped child";
    EXPECT_EQ(zev::aside_children_started(), started + 1);
    for (const pid_t child : stopped)
        EXPECT_TRUE(within_seconds(20, [child] { return process_ended(child); })) << "the stopped child was not ended";
}

// The same for the children of the path calls: a look after the kept child
// was stopped is answered by a fresh one.
TEST(PathAside, AKeptChildStoppedBetweenCallsIsReplacedByAFreshOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.path());
    zev::end_kept_path_children();
    ASSERT_TRUE(zev::look_aside(path).exists);
    ASSERT_EQ(zev::path_children_kept(), 1);
    const int started = zev::path_children_started();
    // The child kept is the one started last: the newest of them.
    std::vector<pid_t> children = test_support::children_named(QStringLiteral("veltrim-aside"));
    children.erase(std::remove_if(children.begin(), children.end(), process_ended), children.end());
    ASSERT_FALSE(children.empty());
    std::vector<pid_t> stopped;
    for (const pid_t child : children)
    {
        QFile arguments(QStringLiteral("/proc/%1/cmdline").arg(child));
        if (arguments.open(QIODevice::ReadOnly) && arguments.readAll().endsWith(QByteArrayLiteral("\0files\0")) &&
            test_support::stop_process(child))
            stopped.push_back(child);
    }
    ASSERT_FALSE(stopped.empty());
    const int patience = zev::path_calls_patience();
    zev::set_path_calls_patience(5000);
    const int replaced = zev::kept_aside_children_replaced();
    const zev::path_status status = zev::look_aside(path);
    zev::set_path_calls_patience(patience);
    EXPECT_TRUE(status.answered);
    EXPECT_TRUE(status.exists);
    EXPECT_EQ(zev::kept_aside_children_replaced(), replaced + 1) << "served by the stopped child";
    EXPECT_EQ(zev::path_children_started(), started + 1);
    for (const pid_t child : stopped)
        ::kill(child, SIGCONT);
}
}  // namespace
