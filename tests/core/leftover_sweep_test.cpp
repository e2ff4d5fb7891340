// The temporaries a killed write leaves, and the sweep that removes them:
// only those whose writer is proven gone, or that stayed unchanged long
// enough, on a thread of its own, with one log line per folder.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/file_age.h"
#include "toolkit/core/leftover_sweep.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/core/writer_identity.h"

namespace
{
// The id of a process that has ended: one made and waited for here.
long ended_process()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A process that runs until the object ends.
struct running_process
{
    running_process() : id(::fork())
    {
        if (id == 0)
        {
            ::pause();
            ::_exit(0);
        }
    }
    ~running_process()
    {
        ::kill(id, SIGKILL);
        int status = 0;
        ::waitpid(id, &status, 0);
    }
    pid_t id;
};

// The log lines of the sweep, each with the thread that wrote it.
struct log_capture
{
    struct line
    {
        QString text;
        std::thread::id thread;
    };
    static std::mutex mutex;
    static std::vector<line> lines;
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back({text, std::this_thread::get_id()});
    }
    log_capture()
    {
        lines.clear();
        previous = qInstallMessageHandler(handler);
    }
    ~log_capture() { qInstallMessageHandler(previous); }
    std::vector<line> mentioning(const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<line> found;
        for (const line& l : lines)
            if (l.text.contains(text))
                found.push_back(l);
        return found;
    }
    QtMessageHandler previous = nullptr;
};
std::mutex log_capture::mutex;
std::vector<log_capture::line> log_capture::lines;

bool make_file(const QString& path, bool old)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("bytes") != 5)
        return false;
    file.close();
    return !old || test_support::make_old(path);
}

std::string name_of(const zev::writer_identity& writer, const std::string& lead = {}, const std::string& ending = ".tmp")
{
    return "." + lead + "veltrim-" + writer.text() + "-3" + ending;
}
}  // namespace

TEST(LeftoverTemporaries, TheNamesTheWritersMakeTellTheirWriter)
{
    QTemporaryDir folder;
    const QString long_name = folder.filePath(QString(200, 'n') + ".png");
    const QString made[] = {zev::create_temporary_beside(folder.filePath("a.png")),
                            zev::create_temporary_like(long_name), zev::create_temporary_like(folder.filePath("b"))};
    const zev::writer_identity& self = zev::this_writer();
    EXPECT_EQ(self.host.size(), 8u);
    EXPECT_NE(self.pid_namespace, 0u) << "this system tells its PID namespace";
    EXPECT_NE(self.started, 0u) << "and when this process started";
    for (const QString& path : made)
    {
        ASSERT_FALSE(path.isEmpty());
        const std::string name = QFileInfo(path).fileName().toStdString();
        EXPECT_LT(name.size(), 255u - 13u) << "room for the tag tool's suffix";
        for (const std::string& suffix : {std::string(), std::string("_exiftool_tmp"), std::string("_original")})
        {
            zev::temporary_name found;
            EXPECT_TRUE(zev::is_temporary_name(name + suffix, &found)) << name + suffix;
            EXPECT_FALSE(found.legacy);
            EXPECT_TRUE(found.writer == self) << name;
            EXPECT_EQ(zev::state_of(found.writer), zev::writer_state::this_process);
        }
    }
    zev::temporary_name legacy;
    ASSERT_TRUE(zev::is_temporary_name(".car.veltrim-12-3.tmp.png_original", &legacy));
    EXPECT_TRUE(legacy.legacy);
    EXPECT_EQ(legacy.writer.process, 12);
    for (const char* name : {"veltrim-12-3.tmp", ".veltrim-12-3.tmpx", ".veltrim-12-3.tmp.png.bak", ".veltrim--3.tmp",
                             "a.png", ".a.Ab12Cd.brush", ".veltrim-12-3.tmp/x", ".veltrim-0000000g-1-2-3-4.tmp",
                             ".veltrim-00000000-99999999999999999999-2-3-4.tmp"})
        EXPECT_FALSE(zev::is_temporary_name(name)) << name;
}

// A temporary goes only when its writer is proven gone: a process of this
// machine and this PID namespace that no longer runs, or whose number
// another process now has. Another machine's or namespace's, and one named
// by an earlier version, go only once unchanged for a day.
TEST(LeftoverTemporaries, OnlyProvablyAbandonedOnesGo)
{
    QTemporaryDir folder;
    const running_process live;
    const zev::writer_identity self = zev::this_writer();
    zev::writer_identity ended = self;
    ended.process = ended_process();
    ended.started = self.started + 1;
    const zev::writer_identity running = zev::writer_of(live.id);
    ASSERT_NE(running.started, 0u);
    zev::writer_identity reused = running;
    reused.started = running.started + 1;
    zev::writer_identity other_namespace = running;
    other_namespace.pid_namespace = self.pid_namespace + 1;
    zev::writer_identity other_namespace_ended = ended;
    other_namespace_ended.pid_namespace = self.pid_namespace + 1;
    zev::writer_identity other_machine = running;
    other_machine.host = self.host == "00000000" ? "00000001" : "00000000";
    const std::string legacy_ended = ".veltrim-" + std::to_string(ended_process()) + "-3.tmp";
    struct row
    {
        std::string name;
        bool old;
        bool removed;
    };
    const std::vector<row> rows = {
        {name_of(ended), false, true},
        {name_of(ended, "car12_vt_transparent_ba.", ".tmp.png"), false, true},
        {name_of(ended, "car12_vt_transparent_ba.", ".tmp.png_exiftool_tmp"), false, true},
        {name_of(ended, "b.", ".tmp.brush_original"), false, true},
        {name_of(reused, "r."), false, true},               // its number belongs to another process now
        {name_of(self), false, false},                      // this process may be writing it
        {name_of(running), false, false},                   // another process that runs may be writing it
        {name_of(other_namespace), false, false},           // a container's writer cannot be seen from here
        {name_of(other_namespace_ended), false, false},     // nor proven gone
        {name_of(other_machine), false, false},             // nor another machine's
        {name_of(other_namespace, "o."), true, true},       // unless it stayed unchanged a day
        {name_of(other_machine, "o."), true, true},
        {legacy_ended, false, false},                       // an earlier version names no namespace
        {".old" + legacy_ended, true, true},
        {"veltrim-" + std::to_string(ended.process) + "-3.tmp", true, false},  // not a temporary's name
        {"photo.jpg", true, false},
    };
    for (const row& r : rows)
        ASSERT_TRUE(make_file(folder.filePath(QString::fromStdString(r.name)), r.old)) << r.name;
    const std::string folder_like = name_of(ended, "d.");
    ASSERT_EQ(::mkdir(folder.filePath(QString::fromStdString(folder_like)).toUtf8().constData(), 0700), 0);

    int expected = 0;
    for (const row& r : rows)
        expected += r.removed ? 1 : 0;
    EXPECT_EQ(zev::remove_leftover_temporaries(folder.path()), expected);
    for (const row& r : rows)
        EXPECT_EQ(QFileInfo::exists(folder.filePath(QString::fromStdString(r.name))), !r.removed) << r.name;
    EXPECT_TRUE(QFileInfo(folder.filePath(QString::fromStdString(folder_like))).isDir())
        << "a folder is no temporary of ours";
}

// Many leftovers: swept on the sweeping thread, never the caller's, told in
// one line with their number; and each folder once.
TEST(LeftoverTemporaries, TheSweepRunsBesideTheCallerAndLogsACount)
{
    QTemporaryDir folder;
    zev::writer_identity ended = zev::this_writer();
    ended.process = ended_process();
    constexpr int leftovers = 3000;
    for (int i = 0; i < leftovers; ++i)
        ASSERT_TRUE(make_file(folder.filePath(QStringLiteral(".veltrim-%1-%2.tmp")
                                                  .arg(QString::fromStdString(ended.text()))
                                                  .arg(i)),
                              false));
    log_capture log;
    zev::sweep_leftover_temporaries_beside(folder.path());
    zev::wait_for_leftover_sweeps();
    const auto lines = log.mentioning(folder.path());
    ASSERT_EQ(lines.size(), 1u) << "one line for the folder, not one per file";
    EXPECT_TRUE(lines[0].text.contains(QStringLiteral("Removed %1 ").arg(leftovers))) << lines[0].text.toStdString();
    EXPECT_NE(lines[0].thread, std::this_thread::get_id()) << "swept beside the caller";
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    ASSERT_TRUE(make_file(folder.filePath(QString::fromStdString(name_of(ended))), false));
    zev::sweep_leftover_temporaries_beside(folder.path());
    zev::wait_for_leftover_sweeps();
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QString::fromStdString(name_of(ended)))))
        << "a folder is looked through once";
}
