// The temporaries a killed write leaves, and the sweep that removes them:
// only those whose writer is proven gone, or that stayed unchanged long
// enough, on a thread of its own, with one log line per folder.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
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

namespace
{
// This process's start in clock ticks after boot, from its own stat line
// (field 22, counted after the parenthesised command name).
uint64_t own_start_ticks()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int index = 3; index <= 22; ++index)
        fields >> field;
    return std::strtoull(field.c_str(), nullptr, 10);
}

// A process that runs until the object ends, as the writer of a temporary
// names itself: by the number it has in this namespace and its start.
struct running_writer
{
    running_writer()
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        id = ::fork();
        if (id == 0)
        {
            const uint64_t started = own_start_ticks();
            const ssize_t written = ::write(ends[1], &started, sizeof started);
            static_cast<void>(written);
            ::pause();
            ::_exit(0);
        }
        ::close(ends[1]);
        if (id > 0 && ::read(ends[0], &identity.started, sizeof identity.started) != sizeof identity.started)
            identity.started = 0;
        ::close(ends[0]);
        identity.host = zev::this_writer().host;
        identity.pid_namespace = zev::this_writer().pid_namespace;
        identity.process = id;
    }
    ~running_writer()
    {
        if (id <= 0)
            return;
        ::kill(id, SIGKILL);
        int status = 0;
        ::waitpid(id, &status, 0);
    }
    pid_t id = -1;
    zev::writer_identity identity;
};
}  // namespace

// Run in a PID namespace made without a /proc of its own (unshare -p -f),
// where a process number under /proc is another process's or none: a
// running writer's temporary stays, an ended one's still goes (no process
// of this namespace has its number), and this process's own stays.
TEST(LeftoverTemporaries, InAPidNamespaceWithoutItsOwnProcARunningWritersTemporaryStays)
{
    if (qEnvironmentVariableIsEmpty("VELTRIM_SWEEP_IN_PID_NAMESPACE"))
        GTEST_SKIP() << "run by the test beside it, in a PID namespace";
    QTemporaryDir folder;
    const running_writer live;
    ASSERT_GT(live.id, 0);
    ASSERT_NE(live.identity.started, 0u);
    zev::writer_identity ended = zev::this_writer();
    ended.process = ended_process();
    ended.started = live.identity.started;
    const std::string running_name = name_of(live.identity, "w.");
    const std::string ended_name = name_of(ended, "e.");
    const std::string own_name = name_of(zev::this_writer(), "s.");
    for (const std::string& name : {running_name, ended_name, own_name})
        ASSERT_TRUE(make_file(folder.filePath(QString::fromStdString(name)), false)) << name;
    EXPECT_EQ(zev::state_of(live.identity), zev::writer_state::unknown) << "/proc here cannot tell";
    EXPECT_EQ(zev::remove_leftover_temporaries(folder.path()), 1);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QString::fromStdString(running_name))))
        << "a running writer's temporary was removed";
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QString::fromStdString(ended_name))));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QString::fromStdString(own_name))));
}

TEST(LeftoverTemporaries, TheSweepInAPidNamespaceWithoutItsOwnProcKeepsARunningWritersTemporary)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is not installed";
    for (const QStringList& options : {QStringList{"-p", "-f"}, QStringList{"-U", "-p", "-f", "--map-root-user"}})
    {
        QProcess probe;
        probe.start(unshare, options + QStringList{"true"});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            continue;
        QProcess inner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELTRIM_SWEEP_IN_PID_NAMESPACE", "1");
        inner.setProcessEnvironment(environment);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        inner.start(unshare, options + QStringList{QCoreApplication::applicationFilePath(),
                                                   "--gtest_filter=LeftoverTemporaries."
                                                   "InAPidNamespaceWithoutItsOwnProcARunningWritersTemporaryStays"});
        ASSERT_TRUE(inner.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(inner.readAll());
        EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
        return;
    }
    GTEST_SKIP() << "no PID namespace can be made here (unshare -p -f needs privileges)";
}
