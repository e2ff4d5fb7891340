// The picture shown is the picture decoded: its fingerprint is taken from
// the very bytes the decoder read, so a picture renamed over the photo while
// it is read never lends the photo its fingerprint, and a photo whose bytes
// keep changing while read is read again or shown with nothing written for
// it. The file system's side is forced by a preloaded shim this test builds:
// in the decoder it renames another picture over the photo once its read is
// done, or rewrites the photo in place while it is read; in the test's own
// process it holds the opens of the photo a fingerprint reader makes
// (without blocking, safe on a FIFO) until that rename is done: the second
// open a reader beside the decoder would make.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QProcess>
#include <QStatusBar>

#include "browsing_fixture.h"
#include "tests/support/photo_panel_widgets.h"
#include "tests/support/preload.h"
#include "tests/support/real_edits.h"
#include "src/document/picture_fingerprint.h"
#include "src/document/side_file.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/message_box_responder.h"
#include "toolkit/widgets/radio.h"
#include "tests/support/window_rooms.h"

namespace
{
// VEL_SHIM_PATH names the photo. In the decoder (the program named
// veltrim-decoder): with VEL_SHIM_RENAME_FROM, the first close of the photo
// after its read renames that file over it and then makes VEL_SHIM_AFTER;
// with VEL_SHIM_REWRITE_DIR, the first read of each opening of the photo
// writes its bytes again in place and sets a time of its own, as long as one
// of the turns rewrite.1 ... rewrite.100 in that folder is left (each is
// taken by making it). In the process VEL_SHIM_WAITER_PID names, an open of
// the photo without blocking (O_NONBLOCK, as a fingerprint reader opens it;
// tag readers open it plainly) waits until VEL_SHIM_AFTER exists (up to
// 20 s).
const char shim_source[] = R"(
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

typedef int (*open_call)(const char*, int, ...);
typedef int (*openat_call)(int, const char*, int, ...);
typedef ssize_t (*read_call)(int, void*, size_t);
typedef int (*close_call)(int);

static char photo_fds[4096];

static int real_open(const char* path, int flags, mode_t mode)
{
    static open_call next;
    if (!next)
        next = (open_call)dlsym(RTLD_NEXT, "open64");
    return next(path, flags, mode);
}
static ssize_t real_read(int fd, void* into, size_t bytes)
{
    static read_call next;
    if (!next)
        next = (read_call)dlsym(RTLD_NEXT, "read");
    return next(fd, into, bytes);
}
static int real_close(int fd)
{
    static close_call next;
    if (!next)
        next = (close_call)dlsym(RTLD_NEXT, "close");
    return next(fd);
}
static int in_decoder(void)
{
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return 0;
    exe[length] = 0;
    const char* base = strrchr(exe, '/');
    return strcmp(base ? base + 1 : exe, "veltrim-decoder") == 0;
}
static int names_photo(const char* path)
{
    const char* photo = getenv("VEL_SHIM_PATH");
    return photo && path && strcmp(photo, path) == 0;
}
static int take_turn(const char* marker)
{
    const int fd = real_open(marker, O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0)
        return 0;
    real_close(fd);
    return 1;
}
static void before_open(const char* path, int flags)
{
    if (!(flags & O_NONBLOCK))
        return;
    const char* waiter = getenv("VEL_SHIM_WAITER_PID");
    const char* after = getenv("VEL_SHIM_AFTER");
    if (!waiter || !after || atoi(waiter) != getpid() || !names_photo(path))
        return;
    struct stat status;
    const struct timespec pause = {0, 10000000};
    for (int i = 0; i < 2000 && stat(after, &status) != 0; ++i)
        nanosleep(&pause, NULL);
}
static int after_open(const char* path, int fd)
{
    if (fd >= 0 && fd < 4096 && names_photo(path) && in_decoder())
        photo_fds[fd] = 1;
    return fd;
}
static void rewrite_photo(void)
{
    const char* folder = getenv("VEL_SHIM_REWRITE_DIR");
    if (!folder)
        return;
    for (int turn = 1; turn <= 100; ++turn)
    {
        char marker[4096];
        snprintf(marker, sizeof marker, "%s/rewrite.%d", folder, turn);
        if (!take_turn(marker))
            continue;
        const int fd = real_open(getenv("VEL_SHIM_PATH"), O_RDWR, 0);
        if (fd < 0)
            return;
        struct stat status;
        fstat(fd, &status);
        char* bytes = malloc(status.st_size);
        if (pread(fd, bytes, status.st_size, 0) == status.st_size)
            pwrite(fd, bytes, status.st_size, 0);
        free(bytes);
        const struct timespec when[2] = {{100000 + turn, 0}, {100000 + turn, 0}};
        futimens(fd, when);
        real_close(fd);
        return;
    }
}

int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = va_arg(rest, mode_t);
    va_end(rest);
    before_open(path, flags);
    return after_open(path, real_open(path, flags, mode));
}
int open64(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = va_arg(rest, mode_t);
    va_end(rest);
    before_open(path, flags);
    return after_open(path, real_open(path, flags, mode));
}
int __open_2(const char* path, int flags)
{
    before_open(path, flags);
    return after_open(path, real_open(path, flags, 0));
}
int __open64_2(const char* path, int flags)
{
    before_open(path, flags);
    return after_open(path, real_open(path, flags, 0));
}
int openat(int folder, const char* path, int flags, ...)
{
    static openat_call next;
    if (!next)
        next = (openat_call)dlsym(RTLD_NEXT, "openat64");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = va_arg(rest, mode_t);
    va_end(rest);
    before_open(path, flags);
    return after_open(path, next(folder, path, flags, mode));
}
int openat64(int folder, const char* path, int flags, ...)
{
    static openat_call next;
    if (!next)
        next = (openat_call)dlsym(RTLD_NEXT, "openat64");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = va_arg(rest, mode_t);
    va_end(rest);
    before_open(path, flags);
    return after_open(path, next(folder, path, flags, mode));
}
ssize_t read(int fd, void* into, size_t bytes)
{
    if (fd >= 0 && fd < 4096 && photo_fds[fd] == 1)
    {
        photo_fds[fd] = 2;
        rewrite_photo();
    }
    return real_read(fd, into, bytes);
}
int close(int fd)
{
    const int was_photo = fd >= 0 && fd < 4096 && photo_fds[fd] != 0;
    if (was_photo)
        photo_fds[fd] = 0;
    const int result = real_close(fd);
    const char* from = getenv("VEL_SHIM_RENAME_FROM");
    const char* after = getenv("VEL_SHIM_AFTER");
    if (was_photo && from && after)
    {
        char taken[4096];
        snprintf(taken, sizeof taken, "%s.taken", after);
        if (take_turn(taken))
        {
            rename(from, getenv("VEL_SHIM_PATH"));
            take_turn(after);
        }
    }
    return result;
}
)";

// Builds the shim in folder; its path, or empty with why.
QString build_shim(const QString& folder, QString& why)
{
    const QString source = folder + QStringLiteral("/shim.c");
    const QString library = folder + QStringLiteral("/shim.so");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(shim_source) < 0)
    {
        why = QStringLiteral("the shim's source could not be written");
        return QString();
    }
    file.close();
    QProcess compiler;
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    compiler.start(QStringLiteral("cc"), {QStringLiteral("-shared"), QStringLiteral("-fPIC"), QStringLiteral("-O1"),
                                          QStringLiteral("-o"), library, source, QStringLiteral("-ldl")});
    if (!compiler.waitForFinished(120000) || compiler.exitCode() != 0)
    {
        why = QStringLiteral("the shim did not build: ") + QString::fromLocal8Bit(compiler.readAll());
        return QString();
    }
    return library;
}

// Runs the tests of filter in a fresh copy of this test program with the
// shim preloaded and the given variables; its output when it failed.
void run_under_shim(const QString& filter, const QStringList& variables)
{
    QTemporaryDir build;
    QString why;
    const QString shim = build_shim(build.path(), why);
    if (shim.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), test_support::preload_list(shim));
    // The one test asked for runs, whatever share of the tests this run has.
    for (const char* sharing : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"})
        environment.remove(QString::fromLatin1(sharing));
    for (const QString& variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.waitForFinished(600000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

QString fingerprint_tag_of(const QString& file)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-DerivedFromDocumentID"), file});
    exiftool.waitForFinished(30000);
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
}

void write_picture(const QString& path, QColor colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG"));
}

QString shim_variable(const char* name)
{
    return qEnvironmentVariable(name);
}

QStringList titles(const zev::message_box_recorder& boxes)
{
    QStringList all;
    for (const auto& box : boxes.boxes)
        all << box.title;
    return all;
}

// The tests the shim runs in a fresh process; skipped without it.
class UnderShim : public BrowsingTest
{
protected:
    void SetUp() override
    {
        if (shim_variable("VEL_SHIM_PATH").isEmpty())
            GTEST_SKIP() << "runs under the shim only";
        BrowsingTest::SetUp();
    }
};
}  // namespace

// Another picture is renamed over the photo right after the decoder read it,
// before any second open of the path: the picture shown has the fingerprint
// of the pixels shown, and its edits go to its side file under that
// fingerprint, never under the fingerprint of the picture now at the path.
TEST_F(UnderShim, RenameAfterTheDecodersRead)
{
    MainWindow& w = window();
    const QString photo = shim_variable("VEL_SHIM_PATH");
    const QString other = shim_variable("VEL_SHIM_RENAME_FROM");
    write_picture(photo, QColor(220, 30, 30));
    write_picture(other, QColor(30, 30, 220));
    const QString picture_a = vel::read_picture_identity(photo).fingerprint;
    const QString picture_b = vel::read_picture_identity(other).fingerprint;
    ASSERT_FALSE(picture_a.isEmpty());
    ASSERT_NE(picture_a, picture_b);
    vel::rooms(w).editing.set_output_folder(QFileInfo(photo).absolutePath() + QStringLiteral("/out/"));

    qputenv("VEL_SHIM_WAITER_PID", QByteArray::number(qint64(::getpid())));
    vel::rooms(w).browser.load_photo(photo, vel::photo_load::update_images | vel::photo_load::with_brush);
    qunsetenv("VEL_SHIM_WAITER_PID");
    ASSERT_TRUE(QFileInfo::exists(shim_variable("VEL_SHIM_AFTER"))) << "the other picture was renamed over it";
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), photo);
    ASSERT_FALSE(vel::rooms(w).pipeline.image_input.empty());

    const zev::pixel_argb shown = vel::rooms(w).pipeline.image_input.impl.get(3, 3);
    const bool shows_a = shown.red > 150 && shown.blue < 100;
    ASSERT_TRUE(shows_a || (shown.blue > 150 && shown.red < 100)) << "one of the two pictures";
    const QString expected = shows_a ? picture_a : picture_b;
    EXPECT_EQ(vel::rooms(w).editing.loaded_photo_identity().fingerprint, expected)
        << "the fingerprint is the picture shown's, not the picture now at the path";

    test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
    zev::message_box_recorder boxes({QMessageBox::Ok, QMessageBox::Ok});
    ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
    EXPECT_EQ(fingerprint_tag_of(vel::brush_side_file(photo)), expected);
}

// The photo is written again while the decoder reads it. Once: it is read
// again and shown with the fingerprint of its bytes. At every read: it is
// shown with the window's status line saying why, and neither Ctrl+S nor
// leaving it writes a side file or an output for it.
TEST_F(UnderShim, PhotoRewrittenWhileRead)
{
    MainWindow& w = window();
    vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
    const QString photo = shim_variable("VEL_SHIM_PATH");
    const QString turns = shim_variable("VEL_SHIM_REWRITE_DIR");
    const QString folder = QFileInfo(photo).absolutePath();
    const QString side_file = vel::brush_side_file(photo);
    const QString output_folder = folder + QStringLiteral("/out/");
    vel::rooms(w).editing.set_output_folder(output_folder);
    write_picture(photo, QColor(220, 30, 30));
    const QString neighbour = folder + QStringLiteral("/q.png");
    write_picture(neighbour, QColor(30, 220, 30));
    set_file_time(photo, 5000);

    struct row
    {
        const char* what;
        int rewrites;  // reads disturbed, of the 100 turns
        bool pinned;
    };
    const row rows[] = {
        {"rewritten at every read", 100, false},
        {"rewritten at the first read only", 1, true},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        QDir(turns).removeRecursively();
        QDir().mkpath(turns);
        for (int turn = r.rewrites + 1; turn <= 100; ++turn)
        {
            QFile marker(turns + QStringLiteral("/rewrite.%1").arg(turn));
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
        {
            zev::message_box_recorder boxes({QMessageBox::Ok, QMessageBox::Ok});
            vel::rooms(w).browser.load_photo(neighbour, vel::photo_load::update_images | vel::photo_load::with_brush);
            vel::rooms(w).pipeline.document.mark_stored();
        }
        QFile::remove(side_file);

        vel::rooms(w).browser.load_photo(photo, vel::photo_load::update_images | vel::photo_load::with_brush);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), photo);
        ASSERT_FALSE(vel::rooms(w).pipeline.image_input.empty());
        const QString status = w.statusBar()->currentMessage();
        if (r.pinned)
        {
            EXPECT_EQ(vel::rooms(w).editing.loaded_photo_identity().fingerprint, vel::read_picture_identity(photo).fingerprint);
            EXPECT_FALSE(status.contains(QStringLiteral("kept changing"))) << status.toStdString();
            test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
            ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
            EXPECT_EQ(fingerprint_tag_of(side_file), vel::rooms(w).editing.loaded_photo_identity().fingerprint);
            continue;
        }
        EXPECT_TRUE(vel::rooms(w).editing.loaded_photo_identity().fingerprint.isEmpty());
        EXPECT_TRUE(status.contains(photo) && status.contains(QStringLiteral("kept changing")))
            << status.toStdString();

        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
        {
            zev::message_box_recorder boxes({QMessageBox::Ok, QMessageBox::Ok});
            fire_shortcut(w, QKeySequence(Qt::CTRL + Qt::Key_S));
            EXPECT_TRUE(titles(boxes).contains(QStringLiteral("Not saved: p.png")))
                << titles(boxes).join(QStringLiteral(" | ")).toStdString();
        }
        const vel::side_file_write_outcome written = vel::rooms(w).side_files.save_brush(QString(), true);
        EXPECT_FALSE(written);
        EXPECT_TRUE(written.refused());
        EXPECT_FALSE(written.retry_may_help);
        {
            // Stepping away: the box says why, Enter keeps the edits (Retry
            // cannot help), and they are discarded only when asked.
            zev::message_box_recorder boxes({QMessageBox::Discard});
            click_next_photo(w);
            EXPECT_EQ(vel::rooms(w).editing.photo_path(), neighbour);
            ASSERT_FALSE(boxes.boxes.empty());
            EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("kept changing")))
                << boxes.boxes[0].text.toStdString();
            EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::Cancel);
        }
        EXPECT_FALSE(QFileInfo::exists(side_file)) << "no side file without a fingerprint";
        EXPECT_TRUE(QDir(output_folder).entryList(QDir::Files).isEmpty()) << "no output without a fingerprint";
    }
}

TEST(PinnedPicture, APictureRenamedOverThePhotoAfterItsReadNeverLendsItsFingerprint)
{
    QTemporaryDir folder;
    run_under_shim(QStringLiteral("UnderShim.RenameAfterTheDecodersRead"),
                   {QStringLiteral("VEL_SHIM_PATH=") + folder.filePath(QStringLiteral("p.png")),
                    QStringLiteral("VEL_SHIM_RENAME_FROM=") + folder.filePath(QStringLiteral("b.png")),
                    QStringLiteral("VEL_SHIM_AFTER=") + folder.filePath(QStringLiteral("renamed"))});
}

TEST(PinnedPicture, APhotoChangingWhileReadIsReadAgainOrWritesNothing)
{
    QTemporaryDir folder;
    run_under_shim(QStringLiteral("UnderShim.PhotoRewrittenWhileRead"),
                   {QStringLiteral("VEL_SHIM_PATH=") + folder.filePath(QStringLiteral("p.png")),
                    QStringLiteral("VEL_SHIM_REWRITE_DIR=") + folder.filePath(QStringLiteral("turns"))});
}
